/*
 * Runs one RFB client from handshake to close. processMessages parses the input, which comes back
 * as virtual calls that check access rights and parameters before anything reaches the desktop.
 * Changes gather in updates_ and the viewer's requests in requested_; writeFramebufferUpdate sends
 * where the two meet and does nothing without a request. Failures lead to close, which shuts the
 * socket and marks the state but leaves the object on the server's list until it is deleted. The
 * server's private members are used directly, so a connection must not outlive its server.
 */
#include "appshare/host/VNCSConnectionST.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "appshare/host/SDesktop.h"
#include "appshare/host/VNCServerST.h"
#include "appshare/rdr/FdInStream.h"
#include "appshare/rdr/FdOutStream.h"
#include "appshare/rfb/connection/SMsgWriter.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/params/Exception.h"
#include "appshare/rfb/params/KeyRemapper.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/vncmp/Socket.h"

namespace rfb {

namespace {
LogWriter vlog("VNCSConnST");
LogWriter connectionsLog("Connections");

constexpr rdr::U32 kShiftL = 0xFFE1, kShiftR = 0xFFE2, kISOLeftTab = 0xFE20, kTab = 0xFF09;

// Takes ownership of a new[] string and frees it; null becomes an empty string.
std::string takeText(char* text) {
    std::string s(text ? text : "");
    delete[] text;
    return s;
}
}  // namespace

// Puts itself on the server's list, whose entries shutdown deletes, so the object must come from
// new.
VNCSConnectionST::VNCSConnectionST(VNCServerST* server, network::Socket* socket, bool reverse)
    : SConnection(server->securityFactory(), reverse), sock_(socket), server_(server) {
    setStreams(&socket->inStream(), &socket->outStream());
    peerEndpoint_ = takeText(socket->getPeerEndpoint());
    connectionsLog.write(1, "accepted: %s", peerEndpoint_.c_str());
    setStreamTimeouts();
    lastEventTime_ = time(nullptr);
    server_->clients_.push_front(this);
}

VNCSConnectionST::~VNCSConnectionST() {
    connectionsLog.write(1, "closed: %s (%s)", peerEndpoint_.c_str(), closeReason_.c_str());
    // Keys the viewer still holds are released on the desktop.
    for (rdr::U32 key : pressedKeys_) server_->desktop_->keyEvent(key, false);
    pressedKeys_.clear();
    // A grab left behind would point at a dead object and make pointerEvent of the other
    // connections drop their input.
    if (server_->pointerClient == this) server_->pointerClient = nullptr;
    server_->clients_.remove(this);
}

bool VNCSConnectionST::init() {
    try {
        initialiseProtocol();
    } catch (rdr::Exception& e) {
        close(e.str());
        return false;
    }
    return true;
}

void VNCSConnectionST::close(const char* reason) {
    if (!closed_) {
        closeReason_ = reason ? reason : "";
        closed_ = true;
    } else {
        vlog.debug("second close: %s (%s)", peerEndpoint_.c_str(), reason ? reason : "");
    }
    sock_->shutdown();
    setState(RFBSTATE_CLOSING);
}

void VNCSConnectionST::setStreamTimeouts() {
    const int idle = params::idleTimeout;
    // The idle time is in seconds: 2147483 * 1000 still fits an int, 2147484 * 1000 does not, so
    // from there on the limit is INT_MAX.
    int t = idle >= 2147484 ? INT_MAX : idle * 1000;
    const int w = params::clientWaitTimeMillis;
    // Takes the smaller of the two limits, where 0 means unset: idle 3600 s with a wait of 20000
    // ms gives 20000, idle 0 gives the wait time, and -1 stands for neither being set.
    if (t == 0 || (w != 0 && t >= w)) t = w == 0 ? -1 : w;
    sock_->inStream().setTimeout(t);
    sock_->outStream().setTimeout(t);
}

void VNCSConnectionST::processMessages() {
    if (state() == RFBSTATE_CLOSING) return;
    try {
        setStreamTimeouts();
        const bool clientsReadyBefore = server_->clientsReadyForUpdate();
        // Asks for one byte without waiting, so the loop ends when the input is used up instead of
        // blocking the worker.
        while (getInStream()->check(1, 1, false)) {
            processMsg();
            // A handler may have closed the connection; what is left in the stream must then not
            // be parsed.
            if (state() == RFBSTATE_CLOSING) return;
        }
        // The desktop is told only when no client was waiting before and this one now has a
        // request that could not be answered at once.
        if (!clientsReadyBefore && !requested_.is_empty()) server_->desktop_->framebufferUpdateRequest();
    } catch (rdr::EndOfStream&) {
        close("Clean disconnection");
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::pixelBufferChange() {
    if (!authenticated()) return;
    PixelBuffer* pb = server_->pb_;
    // Sizes still 0 are left for authSuccess to fill in; there is no earlier size to correct.
    if (cp().width && cp().height && (pb->width() != cp().width || pb->height() != cp().height)) {
        renderedCursorRect_ = renderedCursorRect_.intersect(pb->getRect());
        cp().width = pb->width();
        cp().height = pb->height();
        if (state() == RFBSTATE_NORMAL && !writer()->writeSetDesktopSize()) {
            close("Client does not support desktop resize");
            return;
        }
    }
    // Tracked changes and copies refer to the old buffer, so they are replaced by one change
    // covering the whole new one. requested_ stays, and an open request can still be answered.
    updates_.clear();
    updates_.add_changed(Region(pb->getRect()));
    vlog.debug("pixel buffer changed - re-initialising image getter");
    image_getter_.init(pb, cp().pf(), writer());
    if (writer() && writer()->needFakeUpdate()) writeFramebufferUpdate();
}

// The server calls this and the other OrClose methods while looping over its connections: catching
// here keeps one broken connection from ending the loop for the rest.
void VNCSConnectionST::writeFramebufferUpdateOrClose() {
    try {
        writeFramebufferUpdate();
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::setColourMapEntriesOrClose(int first, int count) {
    try {
        setColourMapEntries(first, count);
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::setCursorOrClose() {
    try {
        setCursor();
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::renderedCursorChange() {
    if (state() != RFBSTATE_NORMAL) return;
    removeRenderedCursor_ = true;
    if (needRenderedCursor()) drawRenderedCursor_ = true;
}

bool VNCSConnectionST::needRenderedCursor() {
    if (state() != RFBSTATE_NORMAL) return false;
    // time() counts whole seconds, so a cursor moved by someone else counts only once the clock
    // shows a later second than this viewer's last pointer event: 100 against 100 is not enough,
    // 101 is.
    return !cp().supportsLocalCursor ||
           (!server_->cursorPos_.equals(pointerEventPos_) && time(nullptr) - pointerEventTime_ > 0);
}

void VNCSConnectionST::bell() {
    if (state() == RFBSTATE_NORMAL) writer()->writeBell();
}

void VNCSConnectionST::serverCutText(const char* text, int length) {
    if (!(accessRights_ & AccessCutText) || !params::sendCutText || state() != RFBSTATE_NORMAL) return;
    writer()->writeServerCutText(text, length);
}

void VNCSConnectionST::authSuccess() {
    lastEventTime_ = time(nullptr);
    // Must come first: starting the desktop is what sets the pixel buffer read below.
    server_->startDesktop();
    PixelBuffer* pb = server_->pb_;
    cp().width = pb->width();
    cp().height = pb->height();
    cp().setName(server_->getName());
    cp().setPF(pb->getPF());
    char text[256];
    cp().pf().print(text, sizeof text);
    vlog.info("Server default pixel format %s", text);
    image_getter_.init(pb, cp().pf(), nullptr);
    // The whole buffer starts as changed, so the viewer's first request is answered with a full
    // picture.
    updates_.add_changed(Region(pb->getRect()));
}

void VNCSConnectionST::queryConnection(const char* /*userName*/) {
    char* address = sock_->getPeerAddress();
    server_->blacklist_.clearBlackmark(address ? address : "");
    delete[] address;
    if (params::neverShared && !params::disconnectClients && server_->authClientCount() > 0) {
        approveConnection(false, "The server is already in use");
        return;
    }
    // No query handler exists in this system: every connection is accepted.
    approveConnection(true);
}

void VNCSConnectionST::clientInit(bool shared) {
    lastEventTime_ = time(nullptr);
    // A reverse connection counts as shared whatever the viewer asked for; neverShared still
    // overrides that below.
    if (params::alwaysShared || isReversed()) shared = true;
    if (!shared || params::neverShared) {
        if (params::disconnectClients) {
            vlog.debug("non-shared connection - closing clients");
            // Passing its own socket spares this connection from the closing.
            server_->closeClients("Non-shared connection requested", getSock());
        } else if (server_->authClientCount() > 1) {
            close("Server is already in use");
            return;
        }
    }
    SConnection::clientInit(shared && !params::neverShared);
}

// The getter must be set up again before the cursor is sent, because writeSetCursorCallback
// translates the cursor's pixels through it.
void VNCSConnectionST::setPixelFormat(const PixelFormat& pf) {
    SConnection::setPixelFormat(pf);
    char text[256];
    pf.print(text, sizeof text);
    vlog.info("Client pixel format %s", text);
    image_getter_.init(server_->pb_, pf, writer());
    setCursor();
}

void VNCSConnectionST::pointerEvent(const Point& pos, int buttonMask) {
    pointerEventTime_ = lastEventTime_ = time(nullptr);
    if (!(accessRights_ & AccessPtrEvents) || !params::acceptPointerEvents) return;
    // While one viewer holds a button down, pointer events of the others are dropped; its event
    // with mask 0 frees the pointer again.
    if (server_->pointerClient && server_->pointerClient != this) return;
    pointerEventPos_ = pos;
    server_->pointerClient = buttonMask ? this : nullptr;
    server_->desktop_->pointerEvent(pos, buttonMask);
}

void VNCSConnectionST::keyEvent(rdr::U32 key, bool down) {
    lastEventTime_ = time(nullptr);
    if (!(accessRights_ & AccessKeyEvents) || !params::acceptKeyEvents) return;
    if (server_->keyRemapper_) key = server_->keyRemapper_->remapKey(key);
    // ISO_Left_Tab is Shift-Tab: without a Shift held, one is pressed around it.
    bool fakeShift = false;
    if (key == kISOLeftTab) {
        key = kTab;
        // With no Shift held the desktop sees Shift down, Tab, Shift up, both for the press and
        // for the release of Tab.
        fakeShift = !pressedKeys_.count(kShiftL) && !pressedKeys_.count(kShiftR);
    }
    if (down) {
        // The key is stored after remapping, as the desktop sees it, so the destructor releases
        // the right one. A repeated press leaves the set as it is but is still passed on.
        pressedKeys_.insert(key);
    } else if (!pressedKeys_.erase(key)) {
        return;  // a release of a key never pressed here
    }
    if (fakeShift) server_->desktop_->keyEvent(kShiftL, true);
    server_->desktop_->keyEvent(key, down);
    if (fakeShift) server_->desktop_->keyEvent(kShiftL, false);
}

void VNCSConnectionST::clientCutText(const char* text, int length) {
    if (!(accessRights_ & AccessCutText) || !params::acceptCutText) return;
    server_->desktop_->clientCutText(text, length);
}

void VNCSConnectionST::framebufferUpdateRequest(const Rect& r, bool incremental) {
    if (!(accessRights_ & AccessView)) return;
    SConnection::framebufferUpdateRequest(r, incremental);
    // Requests add up until an update is written, which then answers them all.
    requested_.assign_union(Region(r));
    if (!incremental) {
        // A full request counts its area as changed even if no pixel differs. Marking updates_
        // directly keeps it there whatever the server's comparison finds.
        updates_.add_changed(Region(r));
        server_->add_changed(Region(r));
    }
    writeFramebufferUpdate();
}

void VNCSConnectionST::setInitialColourMap() { setColourMapEntries(0, 0); }

void VNCSConnectionST::setColourMapEntries(int first, int count) {
    if (!server_->pb_ || server_->pb_->getPF().trueColour) return;
    // A count of 0 stands for the whole map: depth 8 gives 1 << 8 = 256 entries.
    if (count == 0) count = 1 << server_->pb_->getPF().depth;
    image_getter_.setColourMapEntries(first, count, writer());
    // A true-colour viewer has no map to change; its pixels were translated with the old colours,
    // so everything is sent again.
    if (cp().pf().trueColour) updates_.add_changed(Region(server_->pb_->getRect()));
}

void VNCSConnectionST::supportsLocalCursor() {
    if (cp().supportsLocalCursor) {
        removeRenderedCursor_ = true;
        drawRenderedCursor_ = false;
        setCursor();
    }
}

void VNCSConnectionST::setCursor() {
    if (state() != RFBSTATE_NORMAL || !cp().supportsLocalCursor) return;
    // The writer gets this object as its callback and fetches the cursor image through
    // writeSetCursorCallback.
    writer()->cursorChange(this);
    if (writer()->needFakeUpdate()) writeFramebufferUpdate();
}

void VNCSConnectionST::writeSetCursorCallback() {
    Cursor& c = server_->cursor_;
    const int n = c.width() * c.height();
    // Four bytes for each pixel, and room for at least one pixel so that an empty cursor still
    // yields a valid pointer.
    std::unique_ptr<rdr::U8[]> pixels(new rdr::U8[size_t(std::max(1, n)) * 4]);
    // The desktop of this system sets no cursor: an empty one has no pixels to translate.
    if (n > 0) {
        int stride = 0;
        const rdr::U8* src = c.getPixelsR(c.getRect(), &stride);
        image_getter_.translatePixels(src, pixels.get(), n);
    }
    writer()->writeSetCursor(c.width(), c.height(), c.hotspot, pixels.get(), c.mask);
}

void VNCSConnectionST::writeRenderedCursorRect() {
    // The desktop of this system sets no cursor, so the rectangle stays empty.
    drawRenderedCursor_ = false;
}

void VNCSConnectionST::writeFramebufferUpdate() {
    if (state() != RFBSTATE_NORMAL || requested_.is_empty()) return;
    // Brings in what the server's tracker has collected; without it updates_ would lack the latest
    // changes.
    server_->checkUpdate();
    UpdateInfo ui;
    updates_.enable_copyrect(cp().useCopyRect);
    updates_.getUpdateInfo(&ui, requested_);
    if (cp().currentEncoding() == encodingVideo) {
        // For video the tracked changes do not matter: the whole requested area within the buffer
        // is sent as changed, and copies are dropped because that area already covers them.
        ui.changed.copyFrom(Region(server_->pb_->getRect()));
        ui.changed.assign_intersect(requested_);
        ui.copied.clear();
    }
    // The request stays open here, so a later tryUpdate can answer it once something changes.
    if (ui.changed.is_empty() && ui.copied.is_empty()) return;
    Region updated;
    writer()->writeFramebufferUpdate(ui, &image_getter_, &updated);
    // Only what the writer reports as written is taken out; the remainder waits for the next
    // request.
    updates_.subtract(updated);
    requested_.clear();
}

}  // namespace rfb
