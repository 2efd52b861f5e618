// The interfaces the component shares with its sessions, senders and receivers: the session
// manager (required), the audio device and the remote render manager (optional), and the
// factory's timer and memory allocators. The component fills it in Initialize, before any
// session starts, and releases it when it is destroyed; the sessions only read it.
#pragma once

class ISessionManager2;
class IAudioDevice;
class IVideoRenderManager;
class ITimerAllocator;
class IMemoryAllocator;

namespace WMultiAVMP {

class CGlobalInterface {
public:
    CGlobalInterface() = default;
    ~CGlobalInterface() { Release(); }
    CGlobalInterface(const CGlobalInterface&) = delete;
    CGlobalInterface& operator=(const CGlobalInterface&) = delete;

    // Releases the timer allocator, the memory allocator, the session manager, the render
    // manager and the audio device, in this order, and clears each pointer.
    void Release();

    ISessionManager2* m_pSessionManager = nullptr;
    IAudioDevice* m_pAudioDevice = nullptr;
    IVideoRenderManager* m_pRenderManager = nullptr;
    ITimerAllocator* m_pTimerAllocator = nullptr;
    IMemoryAllocator* m_pMemoryAllocator = nullptr;
};

}  // namespace WMultiAVMP
