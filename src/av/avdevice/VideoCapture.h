// The camera capture of a video device: the video library's capture-and-encode object behind
// the device manager's IVideoCapture. Each encoded frame goes to the receiver with user 0.
#pragma once

#include "av/avdevice/IVideoCapture.h"
#include "av/video/WVideo.h"

namespace WAVDevice {

class CVideoCapture final : public IVideoCapture {
public:
    // Static and without arguments, so its address can serve as the maker that CVideoDevice's
    // constructor installs in the device manager.
    static IVideoCapture* Make();
    ~CVideoCapture() override;

    HRESULT StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) override;
    HRESULT StopCapture() override;
    HRESULT SetParam(const Video_CapEnc_Param* param) override;
    HRESULT GetParam(Video_CapEnc_Param* param) override;
    HRESULT ShowPropertyPage(void* owner) override;
    HRESULT ShowConfigPage(void* owner) override;
    HRESULT ShowCrossbar(void* owner) override;
    int GetVideoInputCount() override;
    HRESULT GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) override;
    HRESULT GetVideoColor(int which, long* value) override;
    HRESULT SetVideoColor(int which, int value) override;
    HRESULT SetVideoInput(uint32_t index, int value, int8_t save) override;
    HRESULT SetText(const wchar_t* text) override;
    HRESULT SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) override;
    HRESULT SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) override;
    // CVideoDevice creates and destroys the handle it passes here, and stops the capture first, so
    // the capture must not use it after StopCapture.
    HRESULT AttachRenderManager(void* localRenderManager) override;
    // CVideoDevice passes 1 once it has a sink and 0 when the last one leaves, so a capture can go
    // on for the preview alone.
    HRESULT EnableDataSink(int8_t enable) override;
    HRESULT GetCapabilities(VideoEncSourceCaps* caps) override;
    HRESULT WriteVideoSample(double time, uint8_t* data, long length) override;
    HRESULT Destroy() override;
    HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) override;
    // The call has no effect on this kind of capture.
    void DetachAVPlugin() override {}

private:
    // Static because a plain callback has no object of its own; the user pointer is the one
    // argument that can carry it.
    static int OnEncoded(void* user, uint8_t* data, uint32_t length, int8_t keyFrame);

    // A plain pointer that holds no reference, so the receiver must outlive the capture's use of
    // it.
    IVideoDataSink* m_pSink = nullptr;
    HVIDEOCAPDS m_hCapture = nullptr;
};

}  // namespace WAVDevice
