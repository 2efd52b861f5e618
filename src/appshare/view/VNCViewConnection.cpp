/*
 * Runs the viewer's side of a connection: OnData() feeds received chunks to the protocol engine,
 * whose callbacks draw into the window, and the end of each update leads to the next request.
 * init() must come first, as it makes the socket and its streams; the window exists only from
 * serverInit() on, so callbacks test for it. m_bReady permits a request, m_bRequestOutstanding
 * lets the timeout watch for the answer, and m_bPendingDraw remembers a draw put off while busy.
 */
#include "appshare/view/VNCViewConnection.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/rfb/security/CSecurityNone.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/view/VNCClientMsgWriter.h"
#include "appshare/view/ViewWindowQt.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostOutStream.h"
#include "appshare/vncmp/VNCHostSocket.h"
#include "appshare/vncmp/VncMpLog.h"
#include "keystone/baselib/WTime.h"
#include "keystone/framework/FrameLog.h"

namespace {

// The output buffer of the socket; it grows as a message needs.
constexpr int kOutBufferSize = 2048;
// The pointer-event interval handed to the window, in ms.
constexpr int kPointerEventIntervalMs = 200;
// Colour-map entries a viewer keeps.
constexpr int kColourMapSize = 256;

// The receive statistics of every viewer of the process: the start of the current window
// and the requests sent in it. Only viewer worker threads touch them.
std::atomic<uint32_t> g_statStartTick{0};
std::atomic<uint32_t> g_statRequests{0};
std::atomic<bool> g_statStarted{false};

}  // namespace

CVNCViewConnection::CVNCViewConnection(std::mutex* configLock, TickSource tick)
    : m_pConfigLock(configLock), m_Tick(std::move(tick)) {}

CVNCViewConnection::~CVNCViewConnection() {
    close("");
}

uint32_t CVNCViewConnection::now() const {
    return m_Tick ? m_Tick() : WBASELIB::GetTickCount();
}

std::string CVNCViewConnection::FormatRecvState(uint32_t bitsPerSecond, uint32_t requests,
                                                uint32_t elapsedMs) {
    // 800000 bits per second with 20 requests in 2000 ms give 10 rps and 800000 / (10 * 1000) = 80
    // kbpf. Less than one request per second rounds to 0, and kbpf is then 0 rather than a
    // division by zero. The 64-bit products keep large counts from overflowing.
    const uint32_t rps = elapsedMs ? uint32_t(uint64_t(requests) * 1000 / elapsedMs) : 0;
    const uint32_t kbpf = rps ? uint32_t(uint64_t(bitsPerSecond) / (uint64_t(rps) * 1000)) : 0;
    char text[96];
    std::snprintf(text, sizeof text, "%ukbps,%urps,%ukbpf", bitsPerSecond / 1000, rps, kbpf);
    return text;
}

bool CVNCViewConnection::init(CVncMPMsgProcessor* processor) {
    m_pProcessor = processor;
    m_pSocket.reset(new VNCHOST::CVNCHostSocket(processor, kOutBufferSize));
    // The endpoint text is an array this function has to free.
    const std::unique_ptr<char[]> peer(m_pSocket->getPeerEndpoint());
    setServerName(peer.get());
    // The streams and the one accepted security type have to be in place before the protocol
    // starts.
    setStreams(&m_pSocket->hostInStream(), &m_pSocket->hostOutStream());
    addSecType(rfb::secTypeNone);
    initialiseProtocol();
    return true;
}

int CVNCViewConnection::OnData(uint8_t* data, uint32_t length) {
    if (!m_pSocket) return 1;
    VNCHOST::CVNCHostInStream& in = m_pSocket->hostInStream();
    in.SetData(data, length);
    // A chunk may hold several messages, so it is processed until it is used up.
    while (in.HasData()) {
        const int before = in.pos();
        processMsg();
        // close() destroys the socket together with the stream that `in` refers to, so this test
        // must come before `in` is used again.
        if (!m_pSocket) break;  // the window asked to close
        // A call that consumed nothing would repeat forever on the same bytes; the rest of the
        // chunk is given up instead.
        if (in.pos() == before) {
            VncMpLogPrint("VNCViewConnection Exception,processMsg failed,datalen = %d,current pos = %d.\n",
                          int(length), before);
            break;
        }
    }
    return 1;
}

void CVNCViewConnection::SetConfig(const VNCViewConfig& config) {
    std::lock_guard<std::mutex> g(*m_pConfigLock);
    // The former settings are kept so that ApplyConfig() can tell whether the parent view changed.
    m_PrevConfig = m_Config;
    m_Config = config;
}

// Takes no lock itself: the caller must already hold the config lock, under which the settings and
// the published rectangle are written.
void CVNCViewConnection::GetConfigLocked(VNCViewConfig* config) const {
    if (!config) return;
    *config = m_Config;
    config->nativeWindow = nullptr;
    // Until a window has published its rectangle, the configured one is returned.
    if (m_bHaveWindowRect) config->viewRect = m_PublishedRect;
}

void CVNCViewConnection::publishWindowRect() {
    if (!m_pWindow) return;
    VNCRect r{};
    // The window is asked before the lock is taken, so the lock covers only the copy.
    // GetConfigLocked() reads that copy and need not touch the window.
    m_pWindow->getWindowRect(r);
    std::lock_guard<std::mutex> g(*m_pConfigLock);
    m_PublishedRect = r;
    m_bHaveWindowRect = true;
}

void CVNCViewConnection::ApplyConfig() {
    if (!m_pWindow) return;
    // The parent is set only when it differs from the former one, while the other settings are
    // simply applied again.
    if (m_Config.parentView != m_PrevConfig.parentView) m_pWindow->setParentView(m_Config.parentView);
    if (m_Config.parentView) m_pWindow->setWindowRect(m_Config.viewRect);
    m_pWindow->setBumpScroll(m_Config.bumpScroll != 0);
    m_pWindow->setZoomPercent(m_Config.zoomPercent);
    publishWindowRect();
}

bool CVNCViewConnection::CheckViewSize(uint64_t& wParam, int64_t& lParam) {
    return m_pWindow ? m_pWindow->checkViewSize(wParam, lParam) : false;
}

void CVNCViewConnection::SetBusyFlag(bool busy) {
    m_bBusy = busy;
    // Makes up for the draw that framebufferUpdateEnd() put off. Without it updates would stop:
    // the next request is sent from drawAndRequest(), and with none outstanding the timeout does
    // not step in.
    if (!busy && m_bPendingDraw && m_pWindow) drawAndRequest();
}

void CVNCViewConnection::CheckUpdateTimeout() {
    if (state() != RFBSTATE_NORMAL || !m_bRequestOutstanding || !writer()) return;
    // The unsigned difference remains correct across a wrap of the tick count.
    if (now() - m_dwRequestTick < m_nUpdateTimeoutMs) return;
    VncMpLogPrint("no update for %u ms, requesting the whole screen again.\n", m_nUpdateTimeoutMs);
    // m_bReady is false while a request is outstanding, so requestNewUpdate() would return at once
    // without this.
    m_bReady = true;
    m_bFullUpdate = true;
    requestNewUpdate();
}

void CVNCViewConnection::close(const char* reason) {
    if (reason && *reason) VncMpLogPrint("close,reason = %s.\n", reason);
    m_pSocket.reset();
    m_pWindow.reset();
}

void CVNCViewConnection::makeReaderWriter() {
    // Kept as the derived type beside the base class's reader, because requestNewUpdate() calls
    // GetBitrate() on it.
    m_pClientReader = new CVNCClientMsgReader(this, getInStream(), this);
    setReader(m_pClientReader);
    setWriter(new CVNCClientMsgWriter(&cp(), getOutStream()));
}

// init() registers None alone, so another type is refused here with an exception.
rfb::CSecurity* CVNCViewConnection::getCSecurity(int secType) {
    if (secType == rfb::secTypeNone) return new rfb::CSecurityNone;
    throw rdr::Exception("Unsupported secType?");
}

void CVNCViewConnection::securityCompleted() {
    rfb::CConnection::securityCompleted();
    VncMpLogPrint("Authentication success!.\n");
}

void CVNCViewConnection::serverInit() {
    rfb::CConnection::serverInit();
    // The window is made only now because its name, size and pixel format come from the server's
    // init message.
    m_pWindow.reset(new CViewWindowQt(this, m_Config.parentView, m_Tick));
    m_pWindow->setName(cp().name());
    m_pWindow->setSize(cp().width, cp().height);
    m_pWindow->setPF(cp().pf());
    if (m_Config.parentView) m_pWindow->setWindowRect(m_Config.viewRect);
    m_pWindow->setBumpScroll(m_Config.bumpScroll != 0);
    m_pWindow->setZoomPercent(m_Config.zoomPercent);
    m_pWindow->setPointerEventInterval(kPointerEventIntervalMs);
    publishWindowRect();
    VncMpLogPrint("requesting initial update.\n");
    m_bReady = true;
    // The new frame has no content yet, so the first request must not be incremental.
    m_bFullUpdate = true;
    requestNewUpdate();
}

void CVNCViewConnection::requestNewUpdate() {
    if (!m_bReady || !writer()) return;
    const uint32_t t = now();
    // exchange() lets only the first request of the process set the start; later windows start
    // where the last one was logged.
    if (!g_statStarted.exchange(true)) g_statStartTick = t;
    const uint32_t count = ++g_statRequests;
    const uint32_t elapsed = t - g_statStartTick.load();
    // The log line appears at most once per full second, and only when a request is made; elapsed
    // is therefore never 0 in the division.
    if (m_pWindow && m_pClientReader && elapsed > 999) {
        const std::string state = FormatRecvState(m_pClientReader->GetBitrate(), count, elapsed);
        if (IWLog* log = g_pFrameLog.load()) log->RealPrintA("Recv State : %s.\n", state.c_str());
        g_statStartTick = t;
        g_statRequests = 0;
    }
    // The last argument is the incremental flag: normally only changes are asked for, but after
    // serverInit() or a timeout the whole screen is.
    writer()->writeFramebufferUpdateRequest(rfb::Rect(0, 0, cp().width, cp().height), !m_bFullUpdate);
    // Blocks further requests until framebufferUpdateEnd() or the timeout sets it again, so that
    // one request is open at a time.
    m_bReady = false;
    m_bFullUpdate = false;
    m_bRequestOutstanding = true;
    m_dwRequestTick = t;
}

// Needs a window; both callers test for it. The request follows the draw, so the server is asked
// for more only at the pace at which the viewer draws.
void CVNCViewConnection::drawAndRequest() {
    m_bPendingDraw = false;
    m_pWindow->onDraw();
    publishWindowRect();
    requestNewUpdate();
}

void CVNCViewConnection::setDesktopSize(int width, int height) {
    VncMpLogPrint("setDesktopSize %dx%d.\n", width, height);
    if (m_pWindow) m_pWindow->setSize(width, height);
    rfb::CConnection::setDesktopSize(width, height);
}

void CVNCViewConnection::setCursor(int width, int height, const rfb::Point& hotspot, void* data, void* mask) {
    if (m_pWindow) m_pWindow->setCursor(width, height, hotspot, data, mask);
}

void CVNCViewConnection::setName(const char* name) {
    if (m_pWindow) m_pWindow->setName(name);
    rfb::CConnection::setName(name);
}

void CVNCViewConnection::framebufferUpdateEnd() {
    // Set even without a window or while busy, so that a later requestNewUpdate() is not turned
    // away.
    m_bReady = true;
    m_bRequestOutstanding = false;
    if (!m_pWindow) return;
    m_pWindow->showCursor();
    if (m_bBusy) {
        // No request goes out here either; SetBusyFlag(false) does the draw and the request
        // together.
        m_bPendingDraw = true;
        return;
    }
    drawAndRequest();
}

void CVNCViewConnection::setColourMapEntries(int firstColour, int nColours, rdr::U16* rgbs) {
    VncMpLogPrint("setColourMapEntries: first=%d, count=%d.\n", firstColour, nColours);
    // The palette has 256 entries, and an 8-bit colour-mapped format only 2^depth of them.
    int limit = kColourMapSize;
    const rfb::PixelFormat& pf = cp().pf();
    // With depth 4 the limit is 16: first 10 with count 6 fits, while count 7 reaches 17 and is
    // refused.
    if (pf.bpp == 8 && !pf.trueColour && pf.depth >= 0 && pf.depth < 8) limit = 1 << pf.depth;
    if (firstColour < 0 || nColours < 0 || firstColour + nColours > limit)
        throw rdr::Exception("SetColourMapEntries: colours outside the colour map");
    // Comes after the range check, so a bad message is refused even when there is no window.
    if (!m_pWindow) return;
    // Each entry takes three values, so colour i starts at rgbs[i * 3].
    for (int i = 0; i < nColours; i++)
        m_pWindow->setColour(firstColour + i, rgbs[i * 3], rgbs[i * 3 + 1], rgbs[i * 3 + 2]);
    m_pWindow->refreshWindowPalette(firstColour, nColours);
}

void CVNCViewConnection::serverCutText(const char* text, int length) {
    if (m_Config.allowRecvCutText && m_pWindow) m_pWindow->serverCutText(text, length);
}

void CVNCViewConnection::fillRect(const rfb::Rect& r, rdr::U32 pixel) {
    if (m_pWindow) m_pWindow->fillRect(r, pixel);
}

void CVNCViewConnection::imageRect(const rfb::Rect& r, void* pixels) {
    if (m_pWindow && !m_bBusy) m_pWindow->imageRect(r, pixels);
}

void CVNCViewConnection::copyRect(const rfb::Rect& r, int srcX, int srcY) {
    if (m_pWindow) m_pWindow->copyRect(r, srcX, srcY);
}

void CVNCViewConnection::serverSetPixelFormat(const rfb::PixelFormat& pf) {
    if (!m_pWindow) {
        // Without a window the format is just recorded; serverInit() passes the recorded one to
        // the window it creates.
        cp().setPF(pf);
        return;
    }
    m_pWindow->setPF(pf);
    char text[256];
    m_pWindow->getPF().print(text, sizeof text);
    VncMpLogPrint("Using pixel format %s.\n", text);
    // The connection takes the format the window reports back, not pf directly, so both work with
    // the same one.
    cp().setPF(m_pWindow->getPF());
    const rfb::PixelFormat& native = m_pWindow->getNativePF();
    // A colour-mapped display has 2^depth entries, all of which are refreshed: depth 8 gives 256.
    if (!native.trueColour) m_pWindow->refreshWindowPalette(0, 1 << native.depth);
}

void CVNCViewConnection::keyEvent(rdr::U32 key, bool down) {
    if (!m_Config.allowKeyEvent || !writer()) return;
    // A failed write is logged and ends here, so the exception does not reach the code that
    // delivered the key.
    try {
        writer()->keyEvent(key, down);
    } catch (rdr::Exception& e) {
        VncMpLogPrint("Key Event Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::pointerEvent(const rfb::Point& pos, int buttonMask) {
    if (!m_Config.allowPointerEvent || !writer()) return;
    try {
        writer()->pointerEvent(pos, buttonMask);
    } catch (rdr::Exception& e) {
        VncMpLogPrint("Point Event Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::clientCutText(const char* text, int length) {
    // Besides the permission, this one also waits for the normal state, since clipboard text has
    // no place in the handshake.
    if (!m_Config.allowSendCutText || state() != RFBSTATE_NORMAL || !writer()) return;
    try {
        writer()->clientCutText(text, length);
    } catch (rdr::Exception& e) {
        VncMpLogPrint("Client Cut Text Event Error = %s.\n", e.str());
    }
}

void CVNCViewConnection::closeWindow() {
    VncMpLogPrint("window closed.\n");
}
