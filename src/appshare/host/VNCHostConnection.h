// The sharer's one RFB connection: a reverse connection over the session-backed socket that
// is accepted without a question, applies the sharing settings (encodings, pixel format,
// shared region), lets through only the pointer events that meet the shared region, and
// writes each answered request as one update of the shared area.
//
// Threads: the sharer's worker thread only.
#pragma once

#include "appshare/host/VNCSConnectionST.h"
#include "interfaces/IVncHostMP.h"

namespace VNCHOST {

class CVNCHostSocket;

class CVNCHostConnection : public rfb::VNCSConnectionST {
public:
    // Joins `server` (which owns it from then on) over `socket` (borrowed).
    CVNCHostConnection(rfb::VNCServerST* server, CVNCHostSocket* socket);

    // Applies `config` at once (see ApplyConfig); true.
    bool SetConfig(VNCHostConfig& config);
    // Sets the input gates and the video quality; from the normal state on also the
    // encodings, the pixel format and the shared area. Clears `useCopyRect` in `config`
    // outside mode 0.
    void ApplyConfig(VNCHostConfig& config);
    // Mode 0: the requested region; otherwise the stored share rectangle.
    rfb::Region GetShareRgn() const;
    const VNCHostConfig& config() const { return m_Config; }
    const rfb::Region& lastShareRgn() const { return m_ShareRgn; }

    void pointerEvent(const rfb::Point& pos, int buttonMask) override;
    void clientInit(bool shared) override;
    void framebufferUpdateRequest(const rfb::Rect& r, bool incremental) override;
    void queryConnection(const char* userName) override;
    void writeFramebufferUpdate() override;
    // The sharer's form has no refusal.
    void approveConnection(bool accept, const char* reason = nullptr) override;

private:
    CVNCHostSocket* m_pSocket;
    rfb::Region m_ShareRgn;
    bool m_bKeyFrameSent = true;
    VNCHostConfig m_Config{};
};

}  // namespace VNCHOST
