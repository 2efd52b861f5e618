// The single-threaded RFB server of the sharer: the desktop's pixel buffer with a comparing
// update tracker over it, the cursor, the blacklist and the owned client connections.
//
// Threads: the sharer's worker thread only (the desktop's changes are polled there as well).
#pragma once

#include <list>
#include <memory>
#include <string>

#include "appshare/host/VNCServer.h"
#include "appshare/rfb/pixels/ComparingUpdateTracker.h"
#include "appshare/rfb/pixels/Cursor.h"
#include "appshare/rfb/security/Blacklist.h"

namespace network {
class Socket;
}

namespace rfb {

class SDesktop;
class SSecurityFactory;
class VNCSConnectionST;
class KeyRemapper;

class VNCServerST : public VNCServer {
public:
    // `desktop` and `factory` are borrowed; the standard security factory when null.
    VNCServerST(const char* name, SDesktop* desktop, SSecurityFactory* factory = nullptr);
    // Closes and destroys every connection ("Server shutdown"), then stops the desktop.
    ~VNCServerST() override;
    VNCServerST(const VNCServerST&) = delete;
    VNCServerST& operator=(const VNCServerST&) = delete;

    void add_changed(const Region& region) override;
    void add_copied(const Region& dest, const Point& delta) override;
    void setPixelBuffer(PixelBuffer* pb) override;
    void setColourMapEntries(int first = 0, int count = 0) override;
    void serverCutText(const char* text, int length) override;
    void bell() override;
    bool clientsReadyForUpdate() override;
    void closeClients(const char* reason) override { closeClients(reason, nullptr); }
    void closeClients(const char* reason, network::Socket* except);
    void tryUpdate() override;
    void setCursor(int width, int height, const Point& hotspot, void* data, void* mask) override;
    void setCursorPos(const Point& p) override;

    // What the destructor does, for an owner whose desktop dies before this base: closes and
    // destroys every connection, then stops the desktop. Idempotent.
    void shutdown();
    // Starts the desktop once; it must have set a pixel buffer.
    void startDesktop();
    int authClientCount() const;
    // Moves the comparer's changes into every connection's updates, after the buffer was
    // grabbed and compared.
    void checkUpdate();

    const char* getName() const { return name_.c_str(); }
    PixelBuffer* getPixelBuffer() const { return pb_; }
    SDesktop* getDesktop() const { return desktop_; }
    SSecurityFactory* securityFactory() const { return securityFactory_; }
    Blacklist* blacklist() { return &blacklist_; }
    Cursor& cursor() { return cursor_; }
    const Point& cursorPos() const { return cursorPos_; }
    const KeyRemapper* keyRemapper() const { return keyRemapper_; }

    VNCSConnectionST* pointerClient = nullptr;

private:
    friend class VNCSConnectionST;

    std::string name_;
    PixelBuffer* pb_ = nullptr;
    Blacklist blacklist_;
    SDesktop* desktop_;
    bool desktopStarted_ = false;
    bool shutDown_ = false;
    std::list<VNCSConnectionST*> clients_;
    std::unique_ptr<ComparingUpdateTracker> comparer_;
    Cursor cursor_;
    Point cursorPos_;
    SSecurityFactory* securityFactory_;
    const KeyRemapper* keyRemapper_;
};

}  // namespace rfb
