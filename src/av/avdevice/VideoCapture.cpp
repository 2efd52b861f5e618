/*
 * Wraps one capture-and-encode object of the video library, held in m_hCapture, behind the
 * IVideoCapture interface. StartCapture creates it with this object as callback context, and
 * encoded data then flows through OnEncoded to m_pSink. The remaining operations mostly check the
 * handle and forward to the library, turning its truth answers into S_OK or E_FAIL through Result.
 * Where a library call is made without looking at an answer, S_OK says only that a capture object
 * was there.
 */
#include "av/avdevice/VideoCapture.h"

#include <new>

namespace WAVDevice {
namespace {

HRESULT Result(bool ok) {
    return ok ? S_OK : E_FAIL;
}

}  // namespace

// Has the signature of VideoCaptureMaker. It answers null when memory runs out instead of
// throwing, and the new object captures nothing until StartCapture.
IVideoCapture* CVideoCapture::Make() {
    return new (std::nothrow) CVideoCapture;
}

// Callbacks can still arrive until the library's destroy call returns, so the sink must stay valid
// until then.
CVideoCapture::~CVideoCapture() {
    if (m_hCapture) WVideo_CapDS_Destroy(m_hCapture);
}

// Called by the library with the pointer given at creation. Without a sink the data is dropped,
// and the answer is 0 either way.
int CVideoCapture::OnEncoded(void* user, uint8_t* data, uint32_t length, int8_t keyFrame) {
    auto* self = static_cast<CVideoCapture*>(user);
    if (self->m_pSink) self->m_pSink->OnVideoData(0, data, length, keyFrame);
    return 0;
}

HRESULT CVideoCapture::StartCapture(Video_CapEnc_Param* param, IVideoDataSink* sink) {
    // Checked before anything is ended, so a null param leaves a running capture and its sink
    // untouched.
    if (!param) return E_POINTER;
    // The old capture ends before m_pSink changes, so none of its data reaches the new sink. The
    // sink is in turn set before the new capture is created, because callbacks may begin as soon
    // as that exists.
    if (m_hCapture) WVideo_CapDS_Destroy(m_hCapture);
    m_pSink = sink;
    m_hCapture = WVideo_CapDS_Create(*param, this, &CVideoCapture::OnEncoded);
    return m_hCapture ? S_OK : E_FAIL;
}

HRESULT CVideoCapture::StopCapture() {
    // Destroy returns only when no callback runs any more, so the receiver can go.
    if (m_hCapture) WVideo_CapDS_Destroy(m_hCapture);
    m_pSink = nullptr;
    return S_OK;
}

HRESULT CVideoCapture::SetParam(const Video_CapEnc_Param* param) {
    if (!param || !m_hCapture) return E_FAIL;
    return Result(WVideo_CapDS_SetParam(m_hCapture, *param));
}

HRESULT CVideoCapture::GetParam(Video_CapEnc_Param* param) {
    if (!param || !m_hCapture) return E_FAIL;
    return Result(WVideo_CapDS_GetParam(m_hCapture, *param));
}

HRESULT CVideoCapture::ShowPropertyPage(void* owner) {
    if (!m_hCapture) return E_FAIL;
    WVideo_CapDS_ShowPropertyPage(m_hCapture, owner);
    return S_OK;
}

HRESULT CVideoCapture::ShowConfigPage(void* owner) {
    if (!m_hCapture) return E_FAIL;
    WVideo_CapDS_ShowConfigPage(m_hCapture, owner);
    return S_OK;
}

HRESULT CVideoCapture::ShowCrossbar(void* owner) {
    if (!m_hCapture) return E_FAIL;
    WVideo_CapDS_ShowCrossbar(m_hCapture, owner);
    return S_OK;
}

// An answer of 0 can also mean that no capture is running.
int CVideoCapture::GetVideoInputCount() {
    return m_hCapture ? WVideo_CapDS_GetInputCount(m_hCapture) : 0;
}

// The library takes type by reference, so a null pointer has to be refused before it is
// dereferenced.
HRESULT CVideoCapture::GetVideoInputInfo(int index, wchar_t* name, uint32_t size, int* type) {
    if (!m_hCapture || !name || !type) return E_FAIL;
    return Result(WVideo_CapDS_GetInputInfo(m_hCapture, uint32_t(index), name, size, *type));
}

HRESULT CVideoCapture::GetVideoColor(int which, long* value) {
    if (!m_hCapture || !value) return E_FAIL;
    return Result(WVideo_CapDS_GetVideoColor(m_hCapture, which, *value));
}

// The && stops at a null handle, so the library is not called and the answer is E_FAIL.
HRESULT CVideoCapture::SetVideoColor(int which, int value) {
    return Result(m_hCapture && WVideo_CapDS_SetVideoColor(m_hCapture, which, value));
}

HRESULT CVideoCapture::SetVideoInput(uint32_t index, int value, int8_t save) {
    return Result(m_hCapture && WVideo_CapDS_SetVideoInput(m_hCapture, index, value, save));
}

HRESULT CVideoCapture::SetText(const wchar_t* text) {
    if (!m_hCapture) return E_FAIL;
    WVideo_CapDS_SetText(m_hCapture, text);
    return S_OK;
}

HRESULT CVideoCapture::SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    if (!m_hCapture) return E_FAIL;
    WVideo_CapDS_SetText2(m_hCapture, text, colour, a, b, c, d);
    return S_OK;
}

HRESULT CVideoCapture::SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    if (!m_hCapture) return E_FAIL;
    WVideo_CapDS_SetText3(m_hCapture, id, text, colour, a, b, c, d);
    return S_OK;
}

HRESULT CVideoCapture::AttachRenderManager(void* localRenderManager) {
    if (!m_hCapture) return E_FAIL;
    WVideo_CapDS_Attach(m_hCapture, localRenderManager);
    return S_OK;
}

HRESULT CVideoCapture::EnableDataSink(int8_t enable) {
    if (!m_hCapture) return E_FAIL;
    WVideo_CapDS_EnableDataCallback(m_hCapture, enable);
    return S_OK;
}

// Unlike its neighbours, this needs no running capture: the answer is fixed, and Caps is the only
// field written.
HRESULT CVideoCapture::GetCapabilities(VideoEncSourceCaps* caps) {
    if (!caps) return E_POINTER;
    caps->Caps = 1;
    return S_OK;
}

HRESULT CVideoCapture::WriteVideoSample(double time, uint8_t* data, long length) {
    if (!m_hCapture) return E_FAIL;
    WVideo_CapDS_WriteVideoSample(m_hCapture, time, data, length);
    return S_OK;
}

// The destructor ends a capture that is still running. The object must come from new, as in Make,
// and the pointer is dead after this call.
HRESULT CVideoCapture::Destroy() {
    delete this;
    return S_OK;
}

HRESULT CVideoCapture::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    return Result(m_hCapture && WVideo_CapDS_AdjustVideoParamByWndSize(m_hCapture, width, height));
}

}  // namespace WAVDevice
