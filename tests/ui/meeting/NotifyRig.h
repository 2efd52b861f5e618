// The running meeting with the real meeting manager and window against
// service/servers/meeting_server.py: the join of the meeting flow, CConfMainAction with the manager
// as its notify target, and room notices built here from the conference layouts and pushed
// through the server's control port. The screen viewer and the whiteboard are the real
// components (made by the test's own factory entry); everything else of the core's components
// is the recording fakes. Offscreen Qt, on the Qt main loop.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/actions/ConfMainAction.h"
#include "core/joinpeer/JoinRig.h"
#include "core/records/IUserManager.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "support/TestSupport.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/MeetingPanelRoom.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/PanelInterfaces.h"

namespace notifypeer {

using joinpeer::JoinClient;
using joinpeer::MeetingServer;
using joinpeer::ServerEvent;
using std::chrono::milliseconds;

// The room user id and name of the local user in the server's built-in join.
constexpr uint32_t kLocal = 77;

// --- notices ----------------------------------------------------------------------------------

std::string xmlEscaped(const std::string& text);
std::string jsonString(const std::string& text);

struct Camera {
    int id;
    int state;
};

// A "User" entry of 6602: UserID, Right, UserLevel, Name, DisplayName, DataState, VNCState,
// WBMarkState, one Audio group (ID 0) and one Video group per camera.
struct Participant {
    Participant(uint32_t id, std::string name, int right = 1, int audio = 0, std::vector<Camera> cameras = {},
                int dataState = 0, int vncState = 0)
        : id(id),
          name(std::move(name)),
          right(right),
          audio(audio),
          cameras(std::move(cameras)),
          dataState(dataState),
          vncState(vncState) {}
    uint32_t id;
    std::string name;
    int right;
    int audio;
    std::vector<Camera> cameras;
    int dataState;
    int vncState;
    std::string xml() const;
};
std::string enterNotice(const std::vector<Participant>& users);
// 6603: the room's members who are not online (UserID, Right, UserLevel, Name, DisplayName).
std::string offlineNotice(const std::vector<Participant>& users);
// 6609 of `user` with the given fields ("<Audio>...</Audio>", "<DataState val=\"2\" />"...).
std::string stateNotice(uint32_t user, const std::string& fields);
std::string field(const char* name, long long value);
std::string audioState(int id, int state);
std::string videoState(int id, int state);
// 6613: Mode and DataActive.
std::string wndNotice(int mode, int dataActive);

// --- stand-ins of the later window libraries ---------------------------------------------------

class JoinRequestStandIn : public QWidget, public IJoinRequestUI {
public:
    void AddUser(unsigned int userId, const wchar_t* name) override {
        calls.push_back("add " + std::to_string(userId) + " " + joinpeer::utf8(name));
    }
    void DelUser(unsigned int userId) override { calls.push_back("del " + std::to_string(userId)); }
    std::vector<std::string> calls;
};

class StandInHooks : public MeetingWindowHooks {
public:
    MadePanel createPanel(Panel panel) override;
    void runSettingsDialog(int) override {}
    void resetDeviceZoom() override {}
    bool deviceZoomIsDefault() override { return true; }
    QDialog* createMeetingSettingsDialog() override { return settingsDialog ? settingsDialog() : nullptr; }
    // The chat library's button without its unread badge: its inner button wears the chat
    // button's own sheet, so the tool bar looks as in the program.
    IChatPushButton* createChatButton(QWidget* parent) override;
    // The last knock dialog made (owned by the manager).
    JoinRequestStandIn* joinRequest = nullptr;
    // Further panels and the settings dialog of a test; null where it makes none.
    std::function<MadePanel(Panel)> panels;
    std::function<QDialog*()> settingsDialog;
};

// The real whiteboard component behind a recorder of the calls the tests read. Its
// main-thread hand-off is the program's (the join rig gives the container none).
class RecordingBoard final : public IWMultiWhiteBoard {
public:
    explicit RecordingBoard(IWMultiWhiteBoard* real) : real_(real) {}
    ~RecordingBoard() { real_->Release(); }

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT Initialize(IUnknown* sessionManager, IUnknown* fileManager, WBASE_NOTIFY* notify,
                       WBMainThreadPoster poster) override;
    HRESULT Create(void* parent, uint32_t kind, const _GUID* document, uint32_t userId, uint32_t checkCode,
                   uint16_t appId, const char* addrLink) override {
        return real_->Create(parent, kind, document, userId, checkCode, appId, addrLink);
    }
    HRESULT Destroy() override { return real_->Destroy(); }
    HRESULT SetMaxCount(uint32_t count) override { return real_->SetMaxCount(count); }
    HRESULT Clear() override { return real_->Clear(); }
    uint32_t Open(const wchar_t* path) override { return real_->Open(path); }
    HRESULT Open(const WFILELISTITEM& item) override { return real_->Open(item); }
    HRESULT Save(uint32_t board, uint32_t unused, const wchar_t* path) override {
        const HRESULT result = real_->Save(board, unused, path);
        saves.push_back(result);
        return result;
    }
    HRESULT Close(uint32_t board) override { return real_->Close(board); }
    void* GetHwnd() override { return real_->GetHwnd(); }
    HRESULT SetAccessMode(uint32_t mode) override {
        modes.push_back(mode);
        return real_->SetAccessMode(mode);
    }
    HRESULT SetLanguage(int language) override { return real_->SetLanguage(language); }
    HRESULT SetParentGuid(_GUID& parent) override { return real_->SetParentGuid(parent); }
    const wchar_t* GetFileFilter() override { return real_->GetFileFilter(); }
    int IsSupportFileExName(const wchar_t* extension) override {
        return real_->IsSupportFileExName(extension);
    }
    HRESULT SetDocShareSetting(WBDocShareSetting* setting) override {
        return real_->SetDocShareSetting(setting);
    }
    HRESULT SetFileFixedFolder(const wchar_t* folder) override { return real_->SetFileFixedFolder(folder); }
    HRESULT SetDrawTool(uint32_t board, uint32_t tool) override {
        tools.push_back(tool);
        return real_->SetDrawTool(board, tool);
    }
    uint32_t GetCurDrawTool(uint32_t board) override { return real_->GetCurDrawTool(board); }
    HRESULT SetLineWidth(uint32_t board, uint32_t width) override {
        return real_->SetLineWidth(board, width);
    }
    uint32_t GetLineWidth(uint32_t board) override { return real_->GetLineWidth(board); }
    HRESULT SetLineStyle(uint32_t board, uint32_t style) override {
        return real_->SetLineStyle(board, style);
    }
    uint32_t GetLineStyle(uint32_t board) override { return real_->GetLineStyle(board); }
    HRESULT SetDrawColor(uint32_t board, uint32_t colour) override {
        return real_->SetDrawColor(board, colour);
    }
    uint32_t GetDrawColor(uint32_t board) override { return real_->GetDrawColor(board); }
    int SaveActiveWB(uint32_t board, const wchar_t* path) override {
        return real_->SaveActiveWB(board, path);
    }
    HRESULT SetWBZoom(uint32_t board, int zoom) override { return real_->SetWBZoom(board, zoom); }
    int GetWBZoom(uint32_t board) override { return real_->GetWBZoom(board); }
    uint32_t GetActiveWB() override { return real_->GetActiveWB(); }
    HRESULT Active(uint32_t board) override { return real_->Active(board); }
    HRESULT SetSinkSource(WBSinkSource sink) override { return real_->SetSinkSource(sink); }
    int GetWBServerStatus() override { return real_->GetWBServerStatus(); }

    std::vector<uint32_t> modes;
    std::vector<uint32_t> tools;
    std::vector<HRESULT> saves;

private:
    IWMultiWhiteBoard* real_;
    std::atomic<uint32_t> refs_{1};
};

// Every toast the application showed, in order (an application-wide event filter).
class ToastSpy : public QObject {
public:
    ToastSpy();
    ~ToastSpy() override;
    std::vector<QString> shown;
    // True while a toast window is on screen.
    static bool anyOnScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// What the manager's signals carried, in order.
struct SignalLog {
    std::vector<uint32_t> enters, onlines, leaves, kicks, hostNotices;
    std::vector<std::pair<uint32_t, int>> audio, data, vnc, wbMark;
    std::vector<std::tuple<uint32_t, int, int>> video;
    // Mode, DataActive, the list's length and the full-mode flag of each wndState.
    std::vector<std::tuple<int, int, int, int>> wnd;
    struct Chat {
        int src, dst;
        QColor color;
        QString text;
        QFont font;
    };
    std::vector<Chat> chats;
    // The video area's tiles of the participant when his audio state was told.
    std::vector<int> tilesAtAudio;
};

// --- the fixture ------------------------------------------------------------------------------

class NotifyPeer : public ::testing::Test {
protected:
    void TearDown() override;

    // Joins against a meeting server with `script` (rules of its script file, as JSON text)
    // and starts the running meeting with the manager as its notify target.
    void start(const std::string& script = "");
    // Pushes one room notice to the client.
    void push(const std::string& xml);
    // Returns once the client has handled every notice pushed before (a notice of no effect
    // on the window is pushed behind them and awaited).
    void sync();

    IUserManager* users();
    RoomUserInfo user(uint32_t id);
    int tilesOf(uint32_t id);
    int tiles();
    // The client's 6509 texts for `user`, in order.
    std::vector<std::string> stateWrites(uint32_t id);
    // The visible message box, or null.
    static QWidget* visibleBox();
    static void saveShot(QWidget* widget, const QString& name);

    StandInHooks hooks;
    // Hooks a test installs in place of `hooks` (set before start()).
    MeetingWindowHooks* windowHooks = nullptr;
    std::unique_ptr<MeetingServer> server;
    std::unique_ptr<JoinClient> client;
    std::unique_ptr<CMeetingManager> manager;
    // What the panels a test builds are handed: the room of `manager`.
    MeetingPanelRoom panelRoom;
    std::unique_ptr<CConfMainAction> main;
    MeetingUI* window = nullptr;
    RecordingBoard* board = nullptr;  // owned by its references
    int viewersMade = 0;
    SignalLog log;
    std::vector<QMetaObject::Connection> hubLinks;

private:
    HRESULT makeComponent(const _GUID& clsid, const _GUID& iid, void** out);
    bool started_ = false;
};

// One value of an element in a client message ("<Name val=\"V\""), or empty.
std::string valueOf(const std::string& xml, const std::string& name);
// The text of the first group `<name>...</name>`, or empty.
std::string groupOf(const std::string& xml, const std::string& name);

}  // namespace notifypeer
