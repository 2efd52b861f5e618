// The documents page's list of the user's library, newest first, filtered through the page's
// search box. So far the list set-up: the tips of an empty list and of a filter that matches
// nothing, and emptying; the rows come with the document service. Main thread only.
#pragma once

#include <memory>

#include "ui/common/FilterListWidget.h"

class IDocImpl;
class DocListWidgetPrivate;

class DocListWidget : public FilterListWidget {
    Q_OBJECT

public:
    explicit DocListWidget(QWidget* parent = nullptr);
    ~DocListWidget() override;

    // Called once by the main window's init: shows the empty tip.
    void init();
    void setDocImpl(IDocImpl* docImpl);
    // Removes every row and shows the empty tip.
    void clearData();

    QString emptyTips() const override;
    QString noExistTips() const override;

private:
    std::shared_ptr<DocListWidgetPrivate> d;
};
