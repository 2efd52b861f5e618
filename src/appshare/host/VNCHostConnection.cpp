/*
 * Runs the sharer's end of one viewer connection. Approval installs the host's own reader and
 * writer, and clientInit then applies the stored configuration, which sets encodings, pixel format
 * and share area. After that, each update request is clipped and answered by
 * writeFramebufferUpdate, which polls and grabs the screen before encoding. That method also
 * records the share region that pointerEvent checks against, and the key frame flag that a
 * non-incremental request resets.
 */
#include "appshare/host/VNCHostConnection.h"

#include <vector>

#include "appshare/host/SCustomDesktop.h"
#include "appshare/host/VNCHostMsgReader.h"
#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/host/VNCServerST.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/encodings/Encoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/security/SecTypes.h"
#include "appshare/vncmp/VNCHostSocket.h"

namespace VNCHOST {

namespace {

// RFB pseudo-encodings. Being negative, they fail the range check in ApplyConfig and so never
// count as the preferred encoding.
constexpr int kCursor = -239, kDesktopSize = -223;

bool sameRect(const VNCRect& a, const VNCRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

CVNCHostConnection::CVNCHostConnection(rfb::VNCServerST* server, CVNCHostSocket* socket)
    : rfb::VNCSConnectionST(server, socket, true), m_pSocket(socket) {}

bool CVNCHostConnection::SetConfig(VNCHostConfig& config) {
    ApplyConfig(config);
    return true;
}

// Works on the caller's object and may change it: useCopyRect is cleared there whenever a share
// mode is set.
void CVNCHostConnection::ApplyConfig(VNCHostConfig& config) {
    // These parameters do not belong to this connection, so they take effect at once, even before
    // the handshake is over.
    rfb::params::acceptKeyEvents.setParam(config.acceptKeyEvents != 0);
    rfb::params::acceptPointerEvents.setParam(config.acceptPointerEvents != 0);
    rfb::params::acceptCutText.setParam(config.acceptCutText != 0);
    rfb::params::sendCutText.setParam(config.sendCutText != 0);
    if (config.encoding == rfb::encodingVideo)
        rfb::params::qualityLevel.setParam(config.imageQuality == 1 ? 25 : config.imageQuality == 3 ? 45 : 35);
    // Encodings and pixel format can only be settled in the normal state; until then the
    // configuration is stored, and clientInit applies it.
    if (state() != RFBSTATE_NORMAL) {
        m_Config = config;
        return;
    }
    if (config.shareMode != 0) config.useCopyRect = 0;

    // The sharer decides the encodings, not the viewer.
    bool copyRect = false, cursor = false, desktopSize = false;
    int preferred = 255;
    // Walking backwards lets the earliest supported entry win: with 5, 0, -239 in the list and
    // both 5 and 0 supported, preferred ends as 5. It stays 255 when none is supported.
    for (int i = cp().nEncodings() - 1; i >= 0; --i) {
        const int e = cp().encodings()[i];
        if (e == rfb::encodingCopyRect) copyRect = true;
        if (e == kCursor) cursor = true;
        if (e == kDesktopSize) desktopSize = true;
        if (e >= 0 && e <= rfb::encodingMax && rfb::Encoder::supported(unsigned(e))) preferred = e;
    }
    // The list is replaced only when it differs from the configuration in at least one of these
    // four points.
    if (copyRect != (config.useCopyRect != 0) || cursor != (config.useLocalCursor != 0) ||
        desktopSize != (config.useDesktopSize != 0) || preferred != config.encoding) {
        std::vector<rdr::U32> list;
        if (config.useCopyRect) list.push_back(rfb::encodingCopyRect);
        if (config.useLocalCursor) list.push_back(rdr::U32(kCursor));
        if (config.useDesktopSize) list.push_back(rdr::U32(kDesktopSize));
        list.push_back(rdr::U32(config.encoding));
        setEncodings(int(list.size()), list.data());
    }

    // Video always uses the server buffer's own format. Otherwise quality 1 gives two bits per
    // colour and quality 2 gives three bits each for red and green and two for blue, both in one
    // byte per pixel.
    const int mode = config.encoding == rfb::encodingVideo ? 3 : config.imageQuality;
    rfb::PixelFormat pf;
    if (mode == 1)
        pf = rfb::PixelFormat(8, 6, false, true, 3, 3, 3, 4, 2, 0);
    else if (mode == 2)
        pf = rfb::PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6);
    else
        pf = server_->getPixelBuffer()->getPF();
    // The viewer is told of the format before the connection switches to it, and the whole buffer
    // is marked changed so that it is sent again in the new format. The cast relies on the writer
    // installed by approveConnection.
    if (!pf.equal(cp().pf())) {
        static_cast<CVNCHostMsgWriter*>(writer())->writeSetPixelFormat(pf);
        setPixelFormat(pf);
        updates_.add_changed(rfb::Region(server_->getPixelBuffer()->getRect()));
    }

    // Only the field that belongs to the mode counts: a new shareRect matters in mode 3 but not in
    // mode 1 or 2. The comparison needs the old m_Config, so it must come before the assignment at
    // the end.
    const bool areaChanged = config.shareMode != m_Config.shareMode ||
                             (config.shareMode == 3 && !sameRect(config.shareRect, m_Config.shareRect)) ||
                             (config.shareMode == 2 && config.shareHandle != m_Config.shareHandle) ||
                             (config.shareMode == 1 && config.shareId != m_Config.shareId);
    if (areaChanged) {
        const rfb::Region all(rfb::Rect(0, 0, cp().width, cp().height));
        updates_.add_changed(all);
        server_->add_changed(all);
    }
    m_Config = config;
}

// Without a share mode the region is whatever the viewer has requested, so the result changes with
// requested_.
rfb::Region CVNCHostConnection::GetShareRgn() const {
    if (m_Config.shareMode == 0) return requested_;
    // The display rectangle starts at 0, 0: the share rectangle is taken as framebuffer
    // coordinates.
    return rfb::Region(rfb::Rect(m_Config.shareRect.left, m_Config.shareRect.top, m_Config.shareRect.right,
                                 m_Config.shareRect.bottom));
}

void CVNCHostConnection::pointerEvent(const rfb::Point& pos, int buttonMask) {
    if (m_Config.shareMode != 0) {
        // The pointer counts as a 5 x 5 square, which gives some tolerance at the left and top
        // edges: with the area starting at x 100, a pointer at 96 still passes and one at 95 is
        // dropped. m_ShareRgn is the region of the last update written, not of the newest
        // configuration.
        const rfb::Region square(rfb::Rect(pos.x, pos.y, pos.x + 5, pos.y + 5));
        if (square.intersect(m_ShareRgn).is_empty()) return;
    }
    rfb::VNCSConnectionST::pointerEvent(pos, buttonMask);
}

void CVNCHostConnection::clientInit(bool shared) {
    rfb::VNCSConnectionST::clientInit(shared);
    if (state() == RFBSTATE_NORMAL) ApplyConfig(m_Config);
}

void CVNCHostConnection::framebufferUpdateRequest(const rfb::Rect& r, bool incremental) {
    // A full request clears the flag, and later incremental ones cannot set it again; only a
    // written update does.
    m_bKeyFrameSent = m_bKeyFrameSent && incremental;
    // Cut to the client's framebuffer on every side: coordinates up to 65535 would otherwise
    // leave the region's 16-bit range or turn the rectangle inside out.
    const rfb::Rect clipped = r.intersect(rfb::Rect(0, 0, cp().width, cp().height));
    rfb::VNCSConnectionST::framebufferUpdateRequest(clipped, incremental);
}

void CVNCHostConnection::queryConnection(const char* /*userName*/) {
    // The address string is the caller's to free; a null one is passed on as an empty string.
    char* address = m_pSocket->getPeerAddress();
    server_->blacklist()->clearBlackmark(address ? address : "");
    delete[] address;
    approveConnection(true, nullptr);
}

void CVNCHostConnection::approveConnection(bool /*accept*/, const char* /*reason*/) {
    if (state() != RFBSTATE_QUERYING) throw rdr::Exception("SConnection::approveConnection: invalid state");
    // RFB sends a security result for the type None only from version 3.8 on; older viewers do not
    // expect these four bytes. Zero means success.
    if (cp().minorVersion >= 8 || securityType() != rfb::secTypeNone) {
        getOutStream()->writeU32(0);
        getOutStream()->flush();
    }
    // The state, reader and writer are in place before authSuccess, so anything it sets off
    // already uses the host's versions.
    setState(RFBSTATE_INITIALISATION);
    setReader(new CVNCHostMsgReader(this, &m_pSocket->hostInStream()));
    setWriter(new CVNCHostMsgWriter(&cp(), &m_pSocket->hostOutStream()));
    authSuccess();
}

void CVNCHostConnection::writeFramebufferUpdate() {
    if (state() != RFBSTATE_NORMAL || requested_.is_empty()) return;
    rfb::PixelBuffer* pb = server_->getPixelBuffer();
    if (!pb) return;
    const rfb::Region shareRgn = GetShareRgn();
    // The display's changes reach the comparer here, on this thread, before the grab.
    if (auto* desktop = dynamic_cast<rfb::mac::SCustomDesktop*>(server_->getDesktop())) desktop->pollChanges();
    pb->grabRegion(shareRgn);
    // What the grab changed joins the connection's updates, so that incremental requests with
    // the encodings other than Video see the screen move.
    server_->checkUpdate();

    rfb::UpdateInfo ui;
    updates_.enable_copyrect(cp().useCopyRect);
    updates_.getUpdateInfo(&ui, shareRgn);
    // Video ignores the tracked changes: it encodes the whole requested part of the buffer and
    // sends no copy rectangles.
    if (cp().currentEncoding() == rfb::encodingVideo) {
        ui.changed.copyFrom(rfb::Region(pb->getRect()));
        ui.changed.assign_intersect(requested_);
        ui.copied.clear();
        if (!m_bKeyFrameSent) rfb::params::forceKeyFrame.setParam(true);
        // The fresh picture would cover a cursor drawn into it earlier, so the cursor is drawn
        // again when the two overlap.
        if (needRenderedCursor() && !renderedCursorRect_.is_empty() &&
            !ui.changed.intersect(rfb::Region(renderedCursorRect_)).is_empty())
            drawRenderedCursor_ = true;
    }
    writer()->writeFramebufferUpdateStart();
    rfb::Region updated;
    writer()->writeRects(ui, &image_getter_, &updated);
    // Only what was really written is removed; the rest stays pending for a later update.
    updates_.subtract(updated);
    if (drawRenderedCursor_) writeRenderedCursorRect();
    writer()->writeFramebufferUpdateEnd();
    // The request is used up, so nothing more is sent until the viewer asks again.
    requested_.clear();
    m_bKeyFrameSent = true;
    m_ShareRgn = shareRgn;
}

}  // namespace VNCHOST
