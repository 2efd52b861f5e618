/*
 * Passes desktop events on to the client connections and collects screen changes for all of them
 * in one comparing tracker. startDesktop relies on the desktop calling setPixelBuffer, which
 * creates that tracker; checkUpdate later copies its contents into each connection, and the
 * connections write them out themselves. Closing a connection does not take it off the list, so
 * loops over clients_ may close entries, but deleting one inside such a loop would break it.
 */
#include "appshare/host/VNCServerST.h"

#include <cstring>

#include "appshare/host/SDesktop.h"
#include "appshare/rdr/Exception.h"
#include "appshare/host/VNCSConnectionST.h"
#include "appshare/rfb/params/KeyRemapper.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/security/SSecurityFactoryStandard.h"
#include "appshare/rfb/params/ServerParameters.h"

namespace rfb {

namespace {
LogWriter slog("VNCServerST");
}

VNCServerST::VNCServerST(const char* name, SDesktop* desktop, SSecurityFactory* factory)
    : name_(name ? name : ""), desktop_(desktop),
      securityFactory_(factory ? factory : SSecurityFactoryStandard::instance()),
      keyRemapper_(&KeyRemapper::defInstance) {
    slog.debug("creating single-threaded server %s", name_.c_str());
}

VNCServerST::~VNCServerST() { shutdown(); }

void VNCServerST::shutdown() {
    if (shutDown_) return;
    // Set before the work, so the destructor's call does nothing when an owner has already shut
    // the server down.
    shutDown_ = true;
    slog.debug("shutting down server %s", name_.c_str());
    closeClients("Server shutdown");
    while (!clients_.empty()) delete clients_.front();  // removes itself from the list
    if (desktopStarted_) {
        // Cleared before stop(), because a desktop that takes its buffer back while stopping would
        // otherwise make setPixelBuffer throw.
        desktopStarted_ = false;
        desktop_->stop();
    }
    comparer_.reset();
}

void VNCServerST::add_changed(const Region& region) {
    // Without a buffer there is no tracker and the change is dropped; nothing is lost, since a new
    // buffer is marked as changed in full.
    if (comparer_) comparer_->add_changed(region);
}

void VNCServerST::add_copied(const Region& dest, const Point& delta) {
    if (comparer_) comparer_->add_copied(dest, delta);
}

void VNCServerST::setPixelBuffer(PixelBuffer* pb) {
    pb_ = pb;
    // The old tracker was built over the previous buffer and must not be used with the new one.
    comparer_.reset();
    if (!pb_) {
        if (desktopStarted_) throw rdr::Exception("setPixelBuffer: null PixelBuffer when desktopStarted?");
        return;
    }
    comparer_.reset(new ComparingUpdateTracker(pb_));
    cursor_.setPF(pb_->getPF());
    for (VNCSConnectionST* c : clients_) c->pixelBufferChange();
}

void VNCServerST::setColourMapEntries(int first, int count) {
    for (VNCSConnectionST* c : clients_) c->setColourMapEntriesOrClose(first, count);
}

void VNCServerST::serverCutText(const char* text, int length) {
    for (VNCSConnectionST* c : clients_) c->serverCutText(text, length);
}

void VNCServerST::bell() {
    for (VNCSConnectionST* c : clients_) c->bell();
}

bool VNCServerST::clientsReadyForUpdate() {
    for (VNCSConnectionST* c : clients_)
        if (c->readyForUpdate()) return true;
    return false;
}

void VNCServerST::closeClients(const char* reason, network::Socket* except) {
    for (VNCSConnectionST* c : clients_)
        if (c->getSock() != except) c->close(reason);
}

void VNCServerST::tryUpdate() {
    for (VNCSConnectionST* c : clients_) c->writeFramebufferUpdateOrClose();
}

void VNCServerST::setCursor(int width, int height, const Point& hotspot, void* data, void* mask) {
    cursor_.hotspot = hotspot;
    // The size comes first: both the image rectangle and the mask length below follow from it.
    cursor_.setSize(width, height);
    if (data) cursor_.imageRect(cursor_.getRect(), data);
    if (mask) std::memcpy(cursor_.mask, mask, size_t(cursor_.maskLen()));
    cursor_.crop();
    for (VNCSConnectionST* c : clients_) {
        c->renderedCursorChange();
        c->setCursorOrClose();
    }
}

void VNCServerST::setCursorPos(const Point& p) {
    if (p.equals(cursorPos_)) return;
    cursorPos_ = p;
    for (VNCSConnectionST* c : clients_) c->renderedCursorChange();
}

void VNCServerST::startDesktop() {
    if (desktopStarted_) return;
    slog.debug("starting desktop");
    desktop_->start(this);
    // Set only after start() returns: if it throws, a later call can try again.
    desktopStarted_ = true;
    if (!pb_) throw rdr::Exception("SDesktop::start() did not set a valid PixelBuffer");
}

int VNCServerST::authClientCount() const {
    int n = 0;
    for (VNCSConnectionST* c : clients_)
        if (c->authenticated()) ++n;
    return n;
}

void VNCServerST::checkUpdate() {
    if (!comparer_ || !pb_) return;
    if (params::compareFB) comparer_->compare();
    // Every connection gets its own copy before the tracker is cleared, so one that has no open
    // request keeps collecting changes until it asks.
    for (VNCSConnectionST* c : clients_) comparer_->copyTo(c->updates());
    comparer_->clear();
}

}  // namespace rfb
