// One row of the documents page: the icon of the document's type, its name (cut to fit, the
// whole of it as tool tip), its size and its upload date and time, with a context menu that
// deletes the document after a question. Texts from the library are shown as plain text.
// Main thread only.
#pragma once

#include <memory>

#include "ui/main/DocImpl.h"
#include "uikit/FilterListCell.h"
#include "uikit/ITranslator.h"

class Ui_DocCell;
class DocCellPrivate;

class DocCell : public FilterListCell, public ITranslator {
    Q_OBJECT

public:
    explicit DocCell(QWidget* parent = nullptr);
    ~DocCell() override;

    // The name with its extension; the icon follows the text after the last ".".
    void setTitle(const QString& title);
    // Seconds since 1970 (UTC), shown as the local date and time.
    void setUploadTime(const long& time);
    void setSize(const QString& size);
    void setGUID(GUID guid);
    void setDocImpl(DocImpl* docImpl);
    long uploadTime() const;
    // The name as shown: the cut form where it was cut.
    QString getFilterValue() const override;
    // The date and the menu entry again; name, size and icon stay.
    void retranslate() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class DocCellPrivate;
    std::unique_ptr<Ui_DocCell> ui;
    std::shared_ptr<DocCellPrivate> d;
};
