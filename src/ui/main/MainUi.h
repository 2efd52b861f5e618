// The client's home window while a user is signed in: a narrow frameless window with the
// user's avatar and name, a stack of four pages (Home, Meetings, Contacts, Documents) chosen
// by the bottom bar's buttons, and the start points of the meeting actions. The application
// creates one without parent and keeps it for the life of the process. Main thread only.
#pragma once

#include <functional>

#include <QWidget>
#include <memory>

#include "app/hub/HubRecords.h"
#include "app/windows/MainWindows.h"
#include "ui/main/MainWindowHooks.h"
#include "uikit/ITranslator.h"

class Ui_MainUi;
class ISystemSettingUI;
class DocImpl;
class MainUiPrivate;
struct UiMainMade;

class MainUi : public QWidget, public IMainUi, public ITranslator {
    Q_OBJECT

public:
    enum Page { Home = 0, Meetings = 1, Contacts = 2, Documents = 3 };

    // The settings entries run what `settingsDialog` makes (nothing when it is empty); the
    // contact list, the add-contacts dialog and the my-devices page come from `hooks`; the
    // document service and the About dialog from what the window table `made`.
    explicit MainUi(QWidget* parent = nullptr, std::function<ISystemSettingUI*()> settingsDialog = {},
                    const MainWindowHooks& hooks = MainWindowHooks(),
                    std::shared_ptr<const UiMainMade> made = nullptr);
    ~MainUi() override;

    QWidget* widget() override { return this; }
    // The application's hand-over: the table's document service when it is the one handed,
    // else none.
    void setDocImpl(IDocImpl* docImpl) override;
    // Stores the document service and hands it to the document list.
    void setDocImpl(DocImpl* docImpl);
    void setLoginImpl(ILoginImpl* loginImpl) override;
    void setMeetingImpl(MeetingImpl* meetingImpl) override;
    void setSystemTray(KVSystemTray* tray) override;
    // Second-stage set-up, once, after the setters.
    void init() override;
    // The first show after a sign-in: the list is asked for again, the documents emptied, the
    // user area refilled, the window placed at the screen's right and the Home page selected.
    void showIt() override;
    void activeShow() override;
    // Hides the dialogs of the signed-in state, each restored from minimised first.
    void hideChildWidget() override;
    void switchToLinkmanlist() override;
    // Empties the meeting, contact and document lists (at sign-out).
    void clearListData() override;
    void retranslate() override;

public slots:
    void slot_meetingBegin();
    void slot_meetingEnd();
    void slot_meetingStartResponse(MeetingResponse response);
    void slot_meetingJoinResponse(MeetingResponse response);

protected:
    // Places the user menu when it shows.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A close request hides the window; the tray or a later start brings it back.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The home page's captions as wide as their texts, centred under their buttons.
    void fitTexts();
    friend class MainUiPrivate;
    Ui_MainUi* ui;
    std::shared_ptr<MainUiPrivate> d;
};
