/*
 * Holds one process-wide factory pointer that can be swapped only while g_bFrameworkInitialized is
 * false; otherwise the setter returns E_UNEXPECTED and changes nothing.
 */
#include "keystone/framework/NetworkService.h"

#include <atomic>

#include "keystone/framework/FrameWork.h"

namespace {

std::atomic<NetworkServiceFactory> g_networkService{nullptr};

}  // namespace

HRESULT FWSetNetworkService(NetworkServiceFactory factory) {
    if (g_bFrameworkInitialized) return E_UNEXPECTED;
    g_networkService = factory;
    return S_OK;
}

NetworkServiceFactory FWGetNetworkService() {
    return g_networkService.load();
}
