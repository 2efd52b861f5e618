// The video device component of one capture channel: the camera list, capture with encoding,
// the capture settings and the overlay texts. The same component also answers
// IID_IVideoRenderManager for the channel's local preview.
#pragma once

#include <cstdint>

#include "interfaces/VideoEncoderParam.h"
#include "keystone/framework/Unknown.h"

struct VideoCapDeviceInfo;

inline constexpr _GUID CLSID_VideoDevice = {
    0x01E61E19, 0xF77F, 0x40C3, {0x9C, 0x03, 0x0A, 0x4F, 0xBA, 0xAB, 0x6A, 0x6A}};
inline constexpr _GUID IID_IVideoDevice = {
    0x180E0C5C, 0x5987, 0x4EE0, {0x94, 0xCB, 0xB7, 0x92, 0x10, 0x44, 0xEF, 0xDC}};
// No identifier is given for this interface elsewhere; this one is the system's own.
inline constexpr _GUID IID_IVideoEncSource = {
    0x6A0F3C41, 0x9D2E, 0x4B57, {0x8E, 0x13, 0x52, 0xC7, 0x0B, 0x9A, 0x4D, 0x66}};

// Capture and encoder settings of one camera.
struct Video_CapEnc_Param {
    int32_t DevIndex;
    int32_t Width;
    int32_t Height;
    int32_t FrameRate;  // frames per second let into processing
    int32_t VideoInput;
    int32_t VideoStandard;
    int8_t Denoise;
    int8_t VSlip;  // 1 = flip the picture upside down
    int32_t ColorSpace;
    Video_Encoder_Param Encoder;
};

// What the first argument of SetHwAccParam limits.
enum HWAccParamType : int {
    HWACC_MAX_ENCODERS = 0,
    HWACC_MAX_DECODERS = 1,
};

// Receives each encoded frame on the encoder thread.
class IVideoDataSink {
public:
    virtual void OnVideoData(uint64_t user, uint8_t* data, uint32_t length, int8_t keyFrame) = 0;

protected:
    ~IVideoDataSink() = default;
};

class IVideoDevice : public IUnknown {
public:
    // The number of cameras.
    virtual int GetCapDevicesCount() = 0;
    // Writes at most `size` characters of the name of camera `index`.
    virtual HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) = 0;
    virtual HRESULT GetCapDeviceInfo(VideoCapDeviceInfo* infos, uint32_t count) = 0;
    virtual HRESULT NotifyCapDeviceChange() = 0;
    virtual HRESULT StartCapture(Video_CapEnc_Param* param) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT AddDataSink(IVideoDataSink* sink, uint64_t user) = 0;
    virtual HRESULT RemoveDataSink(IVideoDataSink* sink) = 0;
    // Changes the settings of a running capture.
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
    // Overlay texts: a colour, then the four position and size values of the overlay.
    virtual HRESULT SetText2(const wchar_t* text, uint32_t colour, int, int, int, int) = 0;
    virtual HRESULT SetText3(int id, const wchar_t* text, uint32_t colour, int, int, int, int) = 0;
    // Pauses (0) or resumes the capture with the stored settings.
    virtual HRESULT Enable(int8_t enable) = 0;
    virtual HRESULT WriteVideoSample(double time, uint8_t* data, long length) = 0;
    virtual HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) = 0;
    virtual HRESULT SetHwAccParam(HWAccParamType type, const void* value, int size) = 0;

protected:
    ~IVideoDevice() = default;
};

// One capability word of a video source: 1 while the camera pipeline captures, 0 otherwise.
struct VideoEncSourceCaps {
    uint32_t Caps;
};

// The video device as a source of encoded frames: the media transport registers its senders
// here and adjusts the encoder. The operations shared with IVideoDevice behave as there.
class IVideoEncSource : public IUnknown {
public:
    virtual HRESULT AddDataSink(IVideoDataSink* sink, uint64_t user) = 0;
    virtual HRESULT RemoveDataSink(IVideoDataSink* sink) = 0;
    virtual HRESULT SetParam(const Video_CapEnc_Param* param) = 0;
    virtual HRESULT GetParam(Video_CapEnc_Param* param) = 0;
    // The low byte: 0 stops handing frames to the sinks (capture goes on), else resumes.
    virtual HRESULT EnableDataOutput(int on) = 0;
    virtual HRESULT GetCapabilities(VideoEncSourceCaps* caps) = 0;
    virtual HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) = 0;

protected:
    ~IVideoEncSource() = default;
};
