/*
 * Lets go of the shared interfaces in one fixed order. Each pointer is null afterwards, so a later
 * call, such as the destructor's after an explicit Release, has nothing left to release.
 */
#include "av/multiavmp/GlobalInterface.h"

#include "interfaces/IAudioDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/framework/TimerAllocator.h"
#include "keystone/sessionmanager/ISessionManager2.h"

namespace WMultiAVMP {

namespace {
template <class T>
void releaseAndClear(T*& p) {
    if (p) p->Release();
    p = nullptr;
}
}  // namespace

void CGlobalInterface::Release() {
    releaseAndClear(m_pTimerAllocator);
    releaseAndClear(m_pMemoryAllocator);
    releaseAndClear(m_pSessionManager);
    releaseAndClear(m_pRenderManager);
    releaseAndClear(m_pAudioDevice);
}

}  // namespace WMultiAVMP
