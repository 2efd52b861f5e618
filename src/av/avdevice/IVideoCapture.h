// One running camera capture as the device manager makes and ends it for the video device
// component. The component installs its maker (CVideoCapture over the video library) when it
// is first made; until then the manager has none to create.
#pragma once

#include <cstdint>

#include "keystone/framework/ResultCodes.h"

struct Video_CapEnc_Param;
struct VideoEncSourceCaps;
class IVideoDataSink;

namespace WAVDevice {

// Every operation answers 0 on success; the ones that need a running capture-and-encode
// object answer 0x80004005 without one.
class IVideoCapture {
public:
    virtual HRESULT StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT SetParam(const Video_CapEnc_Param* param) = 0;
    virtual HRESULT GetParam(Video_CapEnc_Param* param) = 0;
    virtual HRESULT ShowPropertyPage(void* owner) = 0;
    virtual HRESULT ShowConfigPage(void* owner) = 0;
    virtual HRESULT ShowCrossbar(void* owner) = 0;
    virtual int GetVideoInputCount() = 0;
    virtual HRESULT GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) = 0;
    virtual HRESULT GetVideoColor(int which, long* value) = 0;
    virtual HRESULT SetVideoColor(int which, int value) = 0;
    virtual HRESULT SetVideoInput(uint32_t index, int value, int8_t save) = 0;
    virtual HRESULT SetText(const wchar_t* text) = 0;
    virtual HRESULT SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) = 0;
    virtual HRESULT SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) = 0;
    // `localRenderManager` is the component's preview render set (a HLOCALRENDERMANAGER).
    virtual HRESULT AttachRenderManager(void* localRenderManager) = 0;
    virtual HRESULT EnableDataSink(int8_t enable) = 0;
    virtual HRESULT GetCapabilities(VideoEncSourceCaps* caps) = 0;
    virtual HRESULT WriteVideoSample(double time, uint8_t* data, long length) = 0;
    // Deletes the object.
    virtual HRESULT Destroy() = 0;
    virtual HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) = 0;
    // Stops reading from an outside plug-in that is being removed.
    virtual void DetachAVPlugin() = 0;
    virtual ~IVideoCapture() = default;
};

// Makes a new, not yet started capture; installed by the video device component.
using VideoCaptureMaker = IVideoCapture* (*)();

}  // namespace WAVDevice
