// The documents page's list of the user's library: one row per document the library reports,
// newest first (documents of one time in the order reported), filtered through the page's
// search box, with the tips of an empty list and of a filter that matches nothing. Main
// thread only.
#pragma once

#include <memory>

#include "ui/main/DocImpl.h"
#include "uikit/FilterListWidget.h"

class DocListWidgetPrivate;

class DocListWidget : public FilterListWidget {
    Q_OBJECT

public:
    explicit DocListWidget(QWidget* parent = nullptr);
    ~DocListWidget() override;

    // Called once by the main window's init, after setDocImpl: rows follow the service's
    // reports from then on; shows the empty tip.
    void init();
    void setDocImpl(DocImpl* docImpl);
    // Removes every row and shows the empty tip.
    void clearData();

    QString emptyTips() const override;
    QString noExistTips() const override;

private slots:
    // A row for a reported document, above the first row uploaded earlier.
    void slot_addFile(QString name, long time, QString size, GUID guid);

private:
    std::shared_ptr<DocListWidgetPrivate> d;
};
