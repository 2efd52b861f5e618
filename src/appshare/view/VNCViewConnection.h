// The viewer's RFB client over the VNC-MP session: the handshake (version, security None,
// ClientInit), then the window made at ServerInit, every rectangle handed to it, and the update
// requests: one outstanding at a time, the first whole, the rest incremental. Local input and
// clipboard text go to the sharer only where the settings allow. An update that ended while
// the worker lagged is drawn and followed by a request once it catches up, and a request left
// without an update for the update time-out is sent again, whole.
//
// Threads: everything on the viewer's worker thread, except GetConfig, which the caller's
// thread may call under the component's settings lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "appshare/rfb/connection/CConnection.h"
#include "appshare/rfb/connection/CMsgHandlerEx.h"
#include "appshare/view/ViewWindow.h"
#include "interfaces/IVncViewMP.h"

class CVncMPMsgProcessor;
class CVNCClientMsgReader;
class CViewWindowQt;

namespace VNCHOST {
class CVNCHostSocket;
}

class CVNCViewConnection final : public rfb::CConnection, public CViewWindow::Callback, public CMsgHandlerEx {
public:
    // The time without an update after which a fresh whole request goes out.
    static constexpr uint32_t kDefaultUpdateTimeoutMs = 5000;
    using TickSource = std::function<uint32_t()>;

    // `configLock` (borrowed) guards the settings that GetConfig reads on another thread.
    // `tick`: milliseconds of a monotonic clock; the framework's tick count when empty.
    explicit CVNCViewConnection(std::mutex* configLock, TickSource tick = TickSource());
    ~CVNCViewConnection() override;

    // Makes the session-backed socket over `processor` (borrowed) and waits for the server's
    // version; nothing is written. True.
    bool init(CVncMPMsgProcessor* processor);
    // Reads every message of one reassembled chunk. RFB failures are thrown to the caller;
    // a chunk that makes no progress is abandoned (logged). 1.
    int OnData(uint8_t* data, uint32_t length);
    // The current settings become the previous ones. Takes the settings lock.
    void SetConfig(const VNCViewConfig& config);
    // The current settings, with the window's drawing rectangle; the caller holds the
    // settings lock.
    void GetConfigLocked(VNCViewConfig* config) const;
    // Hands the settings to the window.
    void ApplyConfig();
    bool CheckViewSize(uint64_t& wParam, int64_t& lParam);
    // Set while the worker lags; clearing it resumes an update that ended meanwhile.
    void SetBusyFlag(bool busy);
    // Sends a fresh whole request when the last one has waited the update time-out.
    void CheckUpdateTimeout();
    void SetUpdateTimeout(uint32_t ms) { m_nUpdateTimeoutMs = ms; }
    // Logs the reason, drops the socket and the window (which removes the drawing view).
    void close(const char* reason);

    CViewWindowQt* window() const { return m_pWindow.get(); }
    bool busy() const { return m_bBusy; }

    // "%ukbps,%urps,%ukbpf" of a statistics window: bits per second, requests and elapsed ms.
    static std::string FormatRecvState(uint32_t bitsPerSecond, uint32_t requests, uint32_t elapsedMs);

    // CConnection.
    rfb::CSecurity* getCSecurity(int secType) override;
    void securityCompleted() override;
    void serverInit() override;

    // CMsgHandler.
    void setDesktopSize(int width, int height) override;
    void setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) override;
    void setName(const char* name) override;
    void framebufferUpdateEnd() override;
    void setColourMapEntries(int firstColour, int nColours, rdr::U16* rgbs) override;
    void serverCutText(const char* text, int length) override;
    void fillRect(const rfb::Rect& r, rdr::U32 pixel) override;
    void imageRect(const rfb::Rect& r, void* pixels) override;
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override;

    // CMsgHandlerEx.
    void serverSetPixelFormat(const rfb::PixelFormat& pf) override;

    // CViewWindow::Callback (input from the window).
    void keyEvent(rdr::U32 key, bool down) override;
    void pointerEvent(const rfb::Point& pos, int buttonMask) override;
    void clientCutText(const char* text, int length) override;
    void displayChanged() override {}
    void paintCompleted() override { requestNewUpdate(); }
    bool sysCommand(uint64_t, int64_t) override { return false; }
    void closeWindow() override;
    void refreshMenu(bool) override {}

protected:
    void makeReaderWriter() override;

private:
    void requestNewUpdate();
    void drawAndRequest();
    void publishWindowRect();
    uint32_t now() const;

    std::mutex* m_pConfigLock;
    TickSource m_Tick;
    VNCViewConfig m_Config{};
    VNCViewConfig m_PrevConfig{};
    // The window's drawing rectangle as GetConfig reports it; written under the lock.
    VNCRect m_PublishedRect{};
    bool m_bHaveWindowRect = false;
    CVncMPMsgProcessor* m_pProcessor = nullptr;
    CVNCClientMsgReader* m_pClientReader = nullptr;
    std::unique_ptr<VNCHOST::CVNCHostSocket> m_pSocket;
    std::unique_ptr<CViewWindowQt> m_pWindow;
    bool m_bReady = false;
    bool m_bFullUpdate = false;
    bool m_bBusy = false;
    // An update ended while busy: it waits to be drawn and answered.
    bool m_bPendingDraw = false;
    uint32_t m_nUpdateTimeoutMs = kDefaultUpdateTimeoutMs;
    // Since when the last request waits for its update.
    uint32_t m_dwRequestTick = 0;
    bool m_bRequestOutstanding = false;
};
