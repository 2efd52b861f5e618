// The network service the framework object owns. Its library (keystone/wnetwork) is built
// after the framework, so the program installs the function that makes it before the
// framework starts (CFWNetwork::CreateService); without one the framework starts without a
// network and answers no IWNetwork.
#pragma once

#include <cstdint>

#include "keystone/baselib/PNLog.h"
#include "keystone/framework/ResultCodes.h"
#include "keystone/framework/Unknown.h"

class INetworkService {
public:
    virtual ~INetworkService() = default;
    // The service's IWNetwork; its references count on the outer object.
    virtual IUnknown* NetworkInterface() = 0;
    // True when the socket layer started.
    virtual bool InitNetwork(signed char tcp, signed char udp, uint32_t maxTcp, uint32_t maxUdp,
                             const char* logPath) = 0;
    virtual void ReleaseNetwork() = 0;
    virtual void SetLogLevel(Plenova::LogLevel level) = 0;
    // Null and 0 detach the layer from the levelled log.
    virtual void SetLogInfo(Plenova::ILogMgr* logMgr, int64_t loggerId) = 0;
};

// Makes the service aggregated under `outer` (the framework object), or null.
using NetworkServiceFactory = INetworkService* (*)(IUnknown* outer);

extern "C" {

// Installs how the next framework object makes its network service; null removes it. Call
// it on the starting thread while the framework is not started (0x8000FFFF otherwise).
HRESULT FWSetNetworkService(NetworkServiceFactory factory);

}  // extern "C"

// The installed function, or null.
NetworkServiceFactory FWGetNetworkService();
