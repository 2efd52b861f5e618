// The contact list of the main window's Contacts page. This is its surface so far: an empty
// list with the operations the main window calls; the rows, search and menus come with the
// contacts pages. Main thread only.
#pragma once

#include <QListView>

#include "ui/common/ITranslator.h"
#include "ui/main/MainWindowHooks.h"

class LinkmanListView : public QListView, public ILinkmanListView, public ITranslator {
    Q_OBJECT

public:
    explicit LinkmanListView(QWidget* parent = nullptr);
    ~LinkmanListView() override;

    QWidget* widget() override { return this; }
    void clearData() override;
    void filter(bool registeredOnly, const QString& text) override;
    void hideDetailWidget() override;
    void retranslate() override {}

signals:
    void itemDoubleClicked();
};
