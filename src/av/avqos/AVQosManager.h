// The process-wide owner behind the function interface of AVQos.h: counts initialisations,
// runs the check timer that drives receiver feedback and relay servers once per period,
// keeps every live client and server in one locked list per kind, opens the QoS log and
// loads and saves the stored settings.
//
// Threads: any thread may call every operation. The timer callback runs on the timer's own
// thread and holds the server lock while serving servers, then the receiver-client lock while
// serving receiver clients, never both; destroying a receiver client waits for that lock, so
// it never overlaps the client's feedback.
#pragma once

#include <cstdint>

#include "av/avqos/AVQos.h"

class IUnknown;

namespace AVQOS_TRANSFER {

struct ReceiverItem;

class CAVQosManager {
public:
    static int32_t Init(IUnknown* factory, void* module, int8_t flag);
    static void Release();
    static bool IsInitialized();

    static IAVQosClientS* CreateClientS(int32_t mediaType, uint32_t toId, uint32_t toParam);
    static void DestroyClientS(IAVQosClientS* client);
    static IAVQosClientR* CreateClientR(int32_t mediaType, uint32_t fromId, uint32_t fromParam);
    static void DestroyClientR(IAVQosClientR* client);
    static IAVQosServer* CreateServer(int32_t mediaType);
    static void DestroyServer(IAVQosServer* server);

    // The receiver entries of the relay servers, from one pool shared by all servers.
    static ReceiverItem* AllocReceiverItem();
    static void FreeReceiverItem(ReceiverItem* item);

    static void SetTimings(const AVQosTimings& timings);

private:
    static int TimerCallback(uint32_t timerId, uint64_t user);
};

}  // namespace AVQOS_TRANSFER
