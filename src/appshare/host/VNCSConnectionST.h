// One client connection of the single-threaded server: its handshake (SConnection), the
// client's input gated by its access rights and the server parameters, its update tracker and
// requested region, and the writing of updates.
//
// Threads: the sharer's worker thread only.
#pragma once

#include <ctime>
#include <set>
#include <string>

#include "appshare/rfb/connection/SConnection.h"
#include "appshare/rfb/connection/WriteSetCursorCallback.h"
#include "appshare/rfb/pixels/Region.h"
#include "appshare/rfb/pixels/TransImageGetter.h"
#include "appshare/rfb/pixels/UpdateTracker.h"

namespace network {
class Socket;
}

namespace rfb {

class VNCServerST;

class VNCSConnectionST : public SConnection, public WriteSetCursorCallback {
public:
    // Joins the server's connections (which then own it); streams come from `socket`.
    VNCSConnectionST(VNCServerST* server, network::Socket* socket, bool reverse);
    // Leaves the server, releasing every key still held and the pointer.
    ~VNCSConnectionST() override;

    // Sends the version; false (and closed) on failure.
    bool init();
    // The first reason stays; the socket is shut down and the state becomes closing.
    void close(const char* reason);
    // Handles every message in the input stream; failures close the connection.
    void processMessages();

    void pixelBufferChange();
    void writeFramebufferUpdateOrClose();
    void setColourMapEntriesOrClose(int first, int count);
    void setCursorOrClose();
    void renderedCursorChange();
    void bell();
    void serverCutText(const char* text, int length);

    virtual void setAccessRights(rdr::U16 rights) { accessRights_ = rights; }
    virtual bool needRenderedCursor();
    void writeSetCursorCallback() override;
    virtual void writeFramebufferUpdate();

    // SConnection and the message handler.
    void keyEvent(rdr::U32 key, bool down) override;
    void pointerEvent(const Point& pos, int buttonMask) override;
    void clientCutText(const char* text, int length) override;
    void clientInit(bool shared) override;
    void setPixelFormat(const PixelFormat& pf) override;
    void framebufferUpdateRequest(const Rect& r, bool incremental) override;
    void supportsLocalCursor() override;
    void authSuccess() override;
    void queryConnection(const char* userName) override;
    void setInitialColourMap() override;

    bool authenticated() const {
        return state() == RFBSTATE_INITIALISATION || state() == RFBSTATE_NORMAL;
    }
    bool readyForUpdate() const { return !requested_.is_empty(); }
    network::Socket* getSock() const { return sock_; }
    SimpleUpdateTracker* updates() { return &updates_; }
    const char* closeReason() const { return closeReason_.c_str(); }
    const std::set<rdr::U32>& pressedKeys() const { return pressedKeys_; }

protected:
    void setColourMapEntries(int first, int count);
    void setCursor();
    void setStreamTimeouts();
    void writeRenderedCursorRect();

    network::Socket* sock_;
    std::string peerEndpoint_;
    VNCServerST* server_;
    SimpleUpdateTracker updates_;
    TransImageGetter image_getter_;
    Region requested_;
    bool drawRenderedCursor_ = false;
    bool removeRenderedCursor_ = false;
    Rect renderedCursorRect_;
    std::set<rdr::U32> pressedKeys_;
    time_t lastEventTime_;
    time_t pointerEventTime_ = 0;
    Point pointerEventPos_;
    rdr::U16 accessRights_ = AccessDefault;
    std::string closeReason_;
    bool closed_ = false;
};

}  // namespace rfb
