// The contact list of the main window's Contacts page: every contact of the signed-in user,
// sorted by display name, with presence, a search (matched literally), a view of registered
// users only, a context menu per contact (start a meeting, invite, details, edit the remark
// name, delete) and a picture with a text when nothing is shown. It fills itself from the
// contact store whenever the store reports a change, and owns the one contact-details window.
// Main thread only.
#pragma once

#include <QListView>
#include <QMap>
#include <QModelIndex>
#include <QString>

#include <memory>

#include "im/ImTypes.h"
#include "ui/contacts/LinkmanTimes.h"
#include "ui/main/MainWindowHooks.h"
#include "uikit/ITranslator.h"

class LinkmanDetails;
class LinkmanListItem;
class LinkmanListViewPrivate;
class LinkmanProxyModel;
class QLabel;
class QMenu;
class QStandardItemModel;

class LinkmanListView : public QListView, public ILinkmanListView, public ITranslator {
    Q_OBJECT

public:
    explicit LinkmanListView(QWidget* parent = nullptr, const LinkmanTimes& times = LinkmanTimes());
    ~LinkmanListView() override;

    // ILinkmanListView.
    QWidget* widget() override { return this; }
    // Empties the list and shows the empty state (at sign-out).
    void clearData() override;
    // Stores the switch and the text; the list filters once typing has settled.
    void filter(bool registeredOnly, const QString& text) override;
    // Hides the details window and its invitation dialog.
    void hideDetailWidget() override;

    void retranslate() override;

    LinkmanDetails* detailsWindow() const;
    LinkmanProxyModel* proxyModel() const;
    QStandardItemModel* sourceModel() const;
    // The picture and the text of the empty state.
    QLabel* emptyPicture() const;
    QLabel* emptyText() const;

signals:
    void itemDoubleClicked();

public slots:
    void onUpdateContantEnd();
    void onDeleteLinkmanFailed();
    void onModifyRemarkNameByUserId(QString name, long userID);
    void slot_loginImSucess(bool success);
    void onUserStateChange(QMap<long, Im::ImUserStateType> states);
    void execFilter();
    void rightClicked(QPoint pos);
    void startMeetingActionTriggered(bool checked);
    void inviteActionTriggered(bool checked);
    void checkDetailActionTriggered(bool checked);
    void editActionTriggered(bool checked);
    void deleteActionTriggered(bool checked);
    void onDoubleClicked(QModelIndex index);
    void onRowCountChange(int count);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<LinkmanListViewPrivate> d;
    QMap<qint64, LinkmanListItem*> m_items;
};
