/*
 * Keeps the lists of audio and video capture devices and creates the audio engines and video
 * captures that run on them. One instance exists at a time: CreateInstance builds, fills and
 * publishes it, GetInstance hands it out, and ReleaseInstance empties and deletes it. Audio
 * indexes are positions in the audio list, and an entry remembers the engine made for it, so that
 * removing a plug-in can detach that engine and destroying the engine can clear the entry. Each
 * list has its own lock. Playback devices are asked of the sound system on demand, and video
 * captures come from a maker function registered beforehand.
 */
#include "av/avdevice/GlobalDeviceManager.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

#include "av/audio/AudioDevicesInfo.h"
#include "av/avdevice/AVDeviceLog.h"
#include "av/avdevice/NormalSpeexEngine.h"
#include "av/avdevice/PluginAudioEngine.h"
#include "av/video/WVideo.h"
#include "keystone/baselib/WStringConvert.h"

namespace WAVDevice {
namespace {

// The terminator is included, so a stored name has at most 255 characters.
constexpr size_t kNameChars = 256;
// Returned by CreateAudioEngine when a plug-in entry already has an engine.
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);
// Extended camera records read per update.
constexpr uint32_t kMaxVideoRecords = 6;

// A device name of the sound system (UTF-8) as a list entry's wide name.
void setWideName(wchar_t (&out)[kNameChars], const char* utf8) {
    // Emptied first, so a null or empty name leaves a valid empty string.
    out[0] = 0;
    if (utf8 && *utf8) WBASELIB::ConvertUtf8ToUnicode(utf8, out, int(kNameChars));
    out[kNameChars - 1] = 0;
}

void copyName(wchar_t (&out)[kNameChars], const wchar_t* name) {
    out[0] = 0;
    // At most 255 characters are copied. A longer name fills that space without a terminator,
    // which is why the last element is set to zero below.
    if (name) std::wcsncpy(out, name, kNameChars - 1);
    out[kNameChars - 1] = 0;
}

std::string narrow(const wchar_t* name) {
    if (!name) return {};
    // A character takes up to four bytes in UTF-8, so 256 characters fit in these 1024 bytes; the
    // last byte is forced to zero afterwards.
    char text[kNameChars * 4] = {};
    WBASELIB::ConvertUnicodeToUtf8(name, text, int(sizeof text));
    text[sizeof text - 1] = 0;
    return text;
}

// The caller must hold the lock of the list it passes. The pointer leads into the vector and stops
// being valid once entries are added or erased.
CapDevItem* findPlugin(std::vector<CapDevItem>& list, IAVPlugin* plugin) {
    WLogPrintA("Call Interface CGlobalDeviceManager::FindCapDevItem\n");
    for (auto& item : list)
        if (item.pPlugin == plugin) return &item;
    return nullptr;
}

bool validIndex(const std::vector<CapDevItem>& list, int index) {
    return index >= 0 && size_t(index) < list.size();
}

}  // namespace

std::atomic<CGlobalDeviceManager*> CGlobalDeviceManager::s_instance{nullptr};
// Kept apart from the instance, so a maker can be registered before the manager exists and stays
// after it is released.
std::atomic<VideoCaptureMaker> CGlobalDeviceManager::s_videoCaptureMaker{nullptr};

CGlobalDeviceManager* CGlobalDeviceManager::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                           HRESULT* result) {
    WLogPrintA("INF:Call CGlobalDeviceManager::CreateInstance.\n");
    WVideo_CapDS_InitDeviceInfo();
    if (!result) return nullptr;
    // A later call gets the same object, and its outer and factory arguments are ignored.
    if (CGlobalDeviceManager* existing = s_instance.load()) {
        *result = S_OK;
        return existing;
    }
    auto* manager = new (std::nothrow) CGlobalDeviceManager(outer, factory);
    if (!manager) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    *result = factory ? S_OK : E_FAIL;
    // A null factory is the failure meant here. The object has already been constructed, so it is
    // deleted before null is returned.
    if (FAILED(*result)) {
        delete manager;
        return nullptr;
    }
    manager->Initialize();
    // Published only after Initialize, so GetInstance cannot hand out a manager whose lists have
    // not been filled yet.
    s_instance.store(manager);
    return manager;
}

// The component factory's way to the same single instance; only the return type differs from
// CreateInstance.
FRAMEWORKSDK::INonDelegatingUnknown* CGlobalDeviceManager::CreateComponent(IUnknown* outer,
                                                                           IComponentFactory* factory,
                                                                           HRESULT* result) {
    return CreateInstance(outer, factory, result);
}

// Gives null before creation and after release. No reference is added, so the pointer is good only
// until ReleaseInstance.
CGlobalDeviceManager* CGlobalDeviceManager::GetInstance() {
    return s_instance.load();
}

void CGlobalDeviceManager::ReleaseInstance() {
    WLogPrintA("INF:Call CGlobalDeviceManager::ReleaseInstance.\n");
    // The exchange takes the pointer out in one step: a second call finds null and does not delete
    // again. The reference count is not consulted, so interface pointers must no longer be in use
    // by now.
    if (CGlobalDeviceManager* manager = s_instance.exchange(nullptr)) {
        manager->UnInitialize();
        delete manager;
    }
    WVideo_CapDS_UnInitDeviceInfo();
}

// Replaces whatever maker is registered. Null removes it, after which creating a video capture
// gives E_FAIL.
void CGlobalDeviceManager::SetVideoCaptureMaker(VideoCaptureMaker maker) {
    s_videoCaptureMaker.store(maker);
}

void CGlobalDeviceManager::InstallDefaultVideoCaptureMaker(VideoCaptureMaker maker) {
    VideoCaptureMaker none = nullptr;
    // Takes effect only while no maker is registered, so one set earlier through
    // SetVideoCaptureMaker is kept.
    s_videoCaptureMaker.compare_exchange_strong(none, maker);
}

CGlobalDeviceManager::CGlobalDeviceManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("GlobalDeviceManager", outer, factory), m_playInfo(new WAudio::CAudioDevicesInfo) {
    WLogPrintA("INF:Construction CGlobalDeviceManager Component.\n");
}

CGlobalDeviceManager::~CGlobalDeviceManager() {
    WLogPrintA("INF:Destruction CGlobalDeviceManager Component.\n");
}

HRESULT CGlobalDeviceManager::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    WLogPrintA("INF:Call CGlobalDeviceManager::NonDelegatingQueryInterface.\n");
    if (!out) return E_POINTER;
    if (iid == IID_IAVDevManager) return GetComponentInterface(static_cast<IAVDevManager*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CGlobalDeviceManager::NonDelegatingRelease() {
    WLogPrintA("INF:Call CGlobalDeviceManager::NonDelegatingRelease.\n");
    // The instance lives until the module unloads, whoever let go of it last.
    int32_t count = DecrementReference();
    // When the last reference goes, the count is 0 here and one is put back, which leaves deletion
    // to ReleaseInstance.
    if (count < 1) count = int32_t(NonDelegatingAddRef());
    return uint32_t(count);
}

void CGlobalDeviceManager::Initialize() {
    WLogPrintA("INF:Call Interface CGlobalDeviceManager::Initialize\n");
    UpdateAudioCaptureDevice();
    UpdateVideoCaptureDevice();
}

void CGlobalDeviceManager::UnInitialize() {
    WLogPrintA("Call Interface CGlobalDeviceManager::UnInitialize\n");
    {
        WBASELIB::WAutoLock guard(&m_audioLock);
        // Only the entries go. Engines they point to still belong to their callers, who end them
        // through DestroyAudioEngine.
        m_audioDevices.clear();
    }
    {
        WBASELIB::WAutoLock guard(&m_videoLock);
        m_videoDevices.clear();
    }
    WLogPrintA("CGlobalDeviceManager UnInitialized.\n");
}

void CGlobalDeviceManager::UpdateAudioCaptureDevice() {
    WLogPrintA("Call Interface CGlobalDeviceManager::UpdateAudioCaptureDevice\n");
    // Asking the sound system may take a while: done before the lock is taken.
    WAudio::CAudioDevicesInfo info;
    const int count = info.GetAudioCapDevicesCount();
    // A negative count becomes an empty list; converted directly to size_t it would ask for an
    // enormous one.
    std::vector<CapDevItem> fresh(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        char name[WAudio::CAudioDevicesInfo::kMaxNameBytes + 1] = {};
        info.GetAudioCapDevicesName(i, name);
        setWideName(fresh[size_t(i)].szDevName, name);
    }
    WBASELIB::WAutoLock guard(&m_audioLock);
    for (size_t i = 0; i < fresh.size() && i < m_audioDevices.size(); ++i)
        if (m_audioDevices[i].nDevType == 0) fresh[i].pObject = m_audioDevices[i].pObject;
    // The lock covers little more than this exchange. The guard was declared after `fresh`, so it
    // is released first and the old entries are freed outside the lock.
    m_audioDevices.swap(fresh);
}

void CGlobalDeviceManager::UpdateVideoCaptureDevice() {
    WLogPrintA("Call Interface CGlobalDeviceManager::UpdateVideoCaptureDevice\n");
    WBASELIB::WAutoLock guard(&m_videoLock);
    // The video library keeps no extended records on this platform: the list is rebuilt
    // from none, and plug-in entries stay only while the library lists them.
    const int records = WVideo_CapDS_GetDeviceInfo(static_cast<VidDevInf*>(nullptr), kMaxVideoRecords);
    std::vector<CapDevItem> fresh;
    (void)records;
    m_videoDevices.swap(fresh);
}

HRESULT CGlobalDeviceManager::AddAudioPlugin(IAVPlugin* plugin, wchar_t* name) {
    WLogPrintA("Call Interface CGlobalDeviceManager::AddAudioPlugin[%p, %s]\n", static_cast<void*>(plugin),
               narrow(name).c_str());
    if (!plugin || !name) return E_POINTER;
    CapDevItem item;
    // The plug-in is asked for its type before the lock is taken, so its code does not run while
    // the list is held.
    item.nDevType = plugin->GetDeviceType();
    item.pPlugin = plugin;
    copyName(item.szDevName, name);
    WBASELIB::WAutoLock guard(&m_audioLock);
    // Adding a plug-in that is already listed changes nothing: the first entry keeps its name, and
    // the answer is still S_OK.
    if (!findPlugin(m_audioDevices, plugin)) m_audioDevices.push_back(item);
    return S_OK;
}

HRESULT CGlobalDeviceManager::AddVideoPlugin(IAVPlugin* plugin, wchar_t* name) {
    if (!plugin || !name) {
        WLogPrintA("Call Interface CGlobalDeviceManager::AddVideoPlugin[%p, %s, %d]\n",
                   static_cast<void*>(plugin), narrow(name).c_str(), 0);
        return E_POINTER;
    }
    const int32_t type = plugin->GetDeviceType();
    WLogPrintA("Call Interface CGlobalDeviceManager::AddVideoPlugin[%p, %s, %d]\n", static_cast<void*>(plugin),
               narrow(name).c_str(), type);
    // The video library keeps no records on this platform (its record type is opaque here).
    WVideo_CapDS_AddDeviceInfo(nullptr);
    CapDevItem item;
    // A plug-in entry has no index of its own and carries -1. NeedRecreateVideoCapture compares
    // this field, not the position in the list.
    item.nDevIndex = -1;
    item.nDevType = type;
    item.pPlugin = plugin;
    copyName(item.szDevName, name);
    WBASELIB::WAutoLock guard(&m_videoLock);
    if (!findPlugin(m_videoDevices, plugin)) m_videoDevices.push_back(item);
    return S_OK;
}

HRESULT CGlobalDeviceManager::RemoveAudioPlugin(IAVPlugin* plugin) {
    WLogPrintA("Call Interface CGlobalDeviceManager::RemoveAudioPlugin[%p]\n", static_cast<void*>(plugin));
    if (!plugin) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_audioLock);
    // The engine, if there is one, is detached before the entry goes, because it lives on until
    // its owner destroys it. Erasing invalidates the iterator, hence the break. A plug-in that is
    // not listed also gives S_OK.
    for (auto it = m_audioDevices.begin(); it != m_audioDevices.end(); ++it) {
        if (it->pPlugin != plugin) continue;
        // Only plug-in entries carry a plug-in, and their engines are plug-in engines.
        if (it->pObject) static_cast<CPluginAudioEngine*>(static_cast<IAudioEngine*>(it->pObject))->DetachAVPlugin();
        m_audioDevices.erase(it);
        break;
    }
    return S_OK;
}

HRESULT CGlobalDeviceManager::RemoveVideoPlugin(IAVPlugin* plugin) {
    WLogPrintA("Call Interface CGlobalDeviceManager::RemoveVideoPlugin[%p]\n", static_cast<void*>(plugin));
    if (!plugin) return E_POINTER;
    {
        WBASELIB::WAutoLock guard(&m_videoLock);
        for (auto it = m_videoDevices.begin(); it != m_videoDevices.end(); ++it) {
            if (it->pPlugin != plugin) continue;
            // The capture object is not deleted here; it only loses its plug-in and stays with
            // whoever created it.
            if (it->pObject) static_cast<IVideoCapture*>(it->pObject)->DetachAVPlugin();
            m_videoDevices.erase(it);
            break;
        }
    }
    WVideo_CapDS_DelDeviceInfo(nullptr);
    return S_OK;
}

int CGlobalDeviceManager::GetAudioCapDevCount() {
    WLogPrintA("Call Interface CGlobalDeviceManager::GetAudioCapDevCount\n");
    // Counting also refreshes the list, so names should be fetched after the count:
    // GetAudioCapDevInfo reads the list as it stands, and an index from before may mean another
    // device.
    UpdateAudioCaptureDevice();
    WBASELIB::WAutoLock guard(&m_audioLock);
    return int(m_audioDevices.size());
}

HRESULT CGlobalDeviceManager::GetAudioCapDevInfo(int index, wchar_t* name, uint32_t capacity) {
    WLogPrintA("Call Interface CGlobalDeviceManager::GetAudioCapDevInfo nDevIndex[%d]\n", index);
    if (!name || capacity == 0) return E_INVALIDARG;
    // The guard gives the lock back on every path out.
    WBASELIB::WAutoLock guard(&m_audioLock);
    if (!validIndex(m_audioDevices, index)) return E_INVALIDARG;
    const wchar_t* text = m_audioDevices[size_t(index)].szDevName;
    const size_t length = std::wcslen(text);
    // Capacity counts characters including the terminator: a name of 7 needs 8. A shorter buffer
    // gets an error and no text, unlike GetAudioPlayDevInfo, which cuts the name.
    if (length >= capacity) return E_OUTOFMEMORY;
    std::wmemcpy(name, text, length + 1);
    return S_OK;
}

int CGlobalDeviceManager::GetVideoCapDevCount() {
    // The number comes from the video library and not from m_videoDevices, so it can differ from
    // what the array form of GetVideoCapDevInfo returns.
    const int count = WVideo_CapDS_GetDevicesCount();
    WLogPrintA("Call Interface CGlobalDeviceManager::GetVideoCapDevCount[%d]\n", count);
    return count;
}

HRESULT CGlobalDeviceManager::GetVideoCapDevInfo(int index, wchar_t* name, uint32_t capacity) {
    if (!name || capacity == 0) return E_INVALIDARG;
    WVideo_CapDS_GetDeviceInfo(uint32_t(index), name, capacity);
    return S_OK;
}

int CGlobalDeviceManager::GetVideoCapDevInfo(VideoCapDeviceInfo* infos, uint32_t count) {
    WLogPrintA("Call Interface CGlobalDeviceManager::GetVideoCapDevInfo[%p %d].\n", static_cast<void*>(infos),
               int(count));
    UpdateVideoCaptureDevice();
    WBASELIB::WAutoLock guard(&m_videoLock);
    uint32_t copied = 0;
    for (const auto& item : m_videoDevices) {
        // With room for 2 and 3 entries listed, two are copied, the shortage is logged and 2 is
        // returned. A null array ends the loop at the first entry and gives 0.
        if (!infos || copied >= count) {
            WLogPrintA("ERR:CGlobalDeviceManager::GetVideoCapDevInfo array len[%d] too small!\n", int(count));
            break;
        }
        VideoCapDeviceInfo& out = infos[copied++];
        out.DevIndex = item.nDevIndex;
        out.Reserved = 0;
        out.Plugin = item.pPlugin;
        // Whole arrays of 256 characters are copied, so the fields on both sides must have that
        // size; the terminator comes along with the rest.
        std::wmemcpy(out.DevString1, item.szDevString1, kNameChars);
        std::wmemcpy(out.DevName, item.szDevName, kNameChars);
        std::wmemcpy(out.DevString2, item.szDevString2, kNameChars);
    }
    return int(copied);
}

HRESULT CGlobalDeviceManager::NotifyCapDeviceChange() {
    WLogPrintA("Call Interface CGlobalDeviceManager::NotifyCapDeviceChange.\n");
    WVideo_CapDS_NotifyDeviceChange();
    return S_OK;
}

HRESULT CGlobalDeviceManager::CreateAudioEngine(int device, IAudioEngine** out, int) {
    WLogPrintA("Call Interface CGlobalDeviceManager::CreateAudioEngine nCapDev[%d]\n", device);
    if (!out) return E_POINTER;
    *out = nullptr;
    WBASELIB::WAutoLock guard(&m_audioLock);
    // Stands in for an index outside the list, such as -1. It has no plug-in, so a normal engine
    // is made, and the pointer to that engine is stored only in this local and is not tracked.
    CapDevItem none;
    CapDevItem& item = validIndex(m_audioDevices, device) ? m_audioDevices[size_t(device)] : none;
    // A plug-in serves one engine at a time, so the first must be destroyed before another is
    // made. Normal entries have no such limit; theirs points to the latest engine.
    if (item.pPlugin && item.pObject) {
        WLogPrintA("CGlobalDeviceManager::CreateAudioEngine nCapDev[%d] Access Fail!\n", device);
        return kAccessDenied;
    }
    IAudioEngine* engine = nullptr;
    if (item.pPlugin)
        engine = new (std::nothrow) CPluginAudioEngine(item.pPlugin);
    else
        engine = new (std::nothrow) CNormalSpeexEngine;
    if (!engine) return E_OUTOFMEMORY;
    item.pObject = engine;
    *out = engine;
    return S_OK;
}

void CGlobalDeviceManager::DestroyAudioEngine(IAudioEngine* engine) {
    WLogPrintA("Call Interface CGlobalDeviceManager::DestroyAudioEngine\n");
    if (!engine) {
        WLogPrintA("CGlobalDeviceManager::DestroyAudioEngine:args null!\n");
        return;
    }
    {
        // The entry forgets the engine before it is deleted, so RemoveAudioPlugin cannot reach a
        // dead object. The lock is released again before the engine deletes itself.
        WBASELIB::WAutoLock guard(&m_audioLock);
        for (auto& item : m_audioDevices)
            if (item.pObject == engine) item.pObject = nullptr;
    }
    engine->DeleteSelfObject();
}

bool CGlobalDeviceManager::NeedRecreateAudioEngine(int oldDevice, int newDevice) {
    WLogPrintA("Call Interface CGlobalDeviceManager::NeedRecreateAudioEngine nOldDevIndex[%d] nNewDevIndex[%d]\n",
               oldDevice, newDevice);
    if (oldDevice == newDevice) return false;
    WBASELIB::WAutoLock guard(&m_audioLock);
    // An unknown new device gives false, since there is nothing to change to, while an unknown old
    // one gives true. Between two known devices the engine can stay only if both are of type 0:
    // from type 0 to type 1 it has to be made anew.
    if (!validIndex(m_audioDevices, newDevice)) return false;
    if (!validIndex(m_audioDevices, oldDevice)) return true;
    return m_audioDevices[size_t(oldDevice)].nDevType != 0 || m_audioDevices[size_t(newDevice)].nDevType != 0;
}

int CGlobalDeviceManager::GetAudioPlayDevCount() {
    WLogPrintA("Call Interface CGlobalDeviceManager::GetAudioPlayDevCount\n");
    return m_playInfo->GetAudioPlayDevicesCount();
}

HRESULT CGlobalDeviceManager::GetAudioPlayDevInfo(int index, wchar_t* name, uint32_t capacity) {
    WLogPrintA("Call Interface CGlobalDeviceManager::GetAudioPlayDevInfo nDevIndex[%d]\n", index);
    if (!name) return E_POINTER;
    if (index < 0 || index >= m_playInfo->GetAudioPlayDevicesCount()) {
        WLogPrintA("Invalid audio play device index = %d.\n", index);
        return E_FAIL;
    }
    char utf8[kNameChars + 1] = {};
    m_playInfo->GetAudioPlayDevicesName(index, utf8);
    // The name is converted at full size first, so a small caller buffer cuts it between wide
    // characters and not inside a UTF-8 sequence.
    wchar_t wide[kNameChars] = {};
    setWideName(wide, utf8);
    const uint32_t room = std::min<uint32_t>(capacity, uint32_t(kNameChars));
    // Without this return, room - 1 would wrap around for a capacity of 0. With room for 5,
    // "Speakers" becomes "Spea" and the terminator.
    if (room == 0) return S_OK;
    std::wcsncpy(name, wide, room);
    name[room - 1] = 0;
    return S_OK;
}

// Both public creation calls end here. The capture is made and started in one go, and on success
// the caller owns it and gives it back through DestroyVideoCapture.
HRESULT CGlobalDeviceManager::MakeVideoCapture(Video_CapEnc_Param* param, IVideoDataSink* sink,
                                               IVideoCapture** out) {
    if (!param || !sink || !out) return E_POINTER;
    *out = nullptr;
    // Loaded once, so the pointer that is tested is also the one called, even if another thread
    // changes the maker in between.
    const VideoCaptureMaker maker = s_videoCaptureMaker.load();
    IVideoCapture* capture = maker ? maker() : nullptr;
    if (!capture) {
        WLogPrintA("ERR:CGlobalDeviceManager::CreateVideoCapture StartCapture fail!\n");
        return E_FAIL;
    }
    const HRESULT hr = capture->StartCapture(param, sink);
    // A capture that does not start is stopped and deleted here, so the caller gets null together
    // with the error from StartCapture.
    if (FAILED(hr)) {
        WLogPrintA("ERR:CGlobalDeviceManager::CreateVideoCapture StartCapture fail!\n");
        capture->StopCapture();
        delete capture;
        capture = nullptr;
    }
    // Reached after a failed start as well, so this line in the log does not prove that a capture
    // exists.
    WLogPrintA("INF:CGlobalDeviceManager::CreateVideoCapture Type[%d].\n", 0);
    *out = capture;
    return hr;
}

HRESULT CGlobalDeviceManager::CreateVideoCapture(Video_CapEnc_Param* param, IVideoDataSink* sink,
                                                 IVideoCapture** out) {
    return MakeVideoCapture(param, sink, out);
}

HRESULT CGlobalDeviceManager::CreateVideoDisableCapture(Video_CapEnc_Param* param, IVideoDataSink* sink,
                                                        IVideoCapture** out) {
    WLogPrintA("Call Interface CGlobalDeviceManager::CreateVideoDisableCapture\n");
    return MakeVideoCapture(param, sink, out);
}

void CGlobalDeviceManager::DestroyVideoCapture(IVideoCapture* capture) {
    WLogPrintA("Call Interface CGlobalDeviceManager::DestroyVideoCapture pCapture[%p]\n",
               static_cast<void*>(capture));
    if (!capture) return;
    {
        // List entries drop the pointer under the lock, before the object goes; stopping, which
        // may take time, happens after the lock is released.
        WBASELIB::WAutoLock guard(&m_videoLock);
        for (auto& item : m_videoDevices)
            if (item.pObject == capture) item.pObject = nullptr;
    }
    capture->StopCapture();
    delete capture;
}

bool CGlobalDeviceManager::NeedRecreateVideoCapture(int oldDevice, int newDevice) {
    WLogPrintA(
        "Call Interface CGlobalDeviceManager::NeedRecreateVideoCapture nOldDevIndex[%d] nNewDevIndex[%d]\n",
        oldDevice, newDevice);
    if (oldDevice == newDevice) return false;
    WBASELIB::WAutoLock guard(&m_videoLock);
    const CapDevItem* oldItem = nullptr;
    const CapDevItem* newItem = nullptr;
    for (const auto& item : m_videoDevices) {
        // The first entry with a matching index wins. Both pointers lead into the list and hold
        // only while the guard does.
        if (item.nDevIndex == oldDevice && !oldItem) oldItem = &item;
        if (item.nDevIndex == newDevice && !newItem) newItem = &item;
    }
    // The same decision as for audio engines: false without a new device, true without an old one,
    // otherwise true unless both are of type 0.
    if (!newItem) return false;
    if (!oldItem) return true;
    return oldItem->nDevType != 0 || newItem->nDevType != 0;
}

}  // namespace WAVDevice
