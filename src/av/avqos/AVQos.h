// The function interface of the QoS layer: initialise once per user, create and destroy
// clients and servers, release. The layer is process-wide; every function may be called
// from any thread.
#pragma once

#include <cstdint>

#include "av/avqos/IAVQosClient.h"

class IUnknown;

// Counts one more user; the first one starts the 1000 ms check timer, opens the "AVQuality"
// log through the factory's log allocator (when it has one) and loads "QosCfg.xml" from the
// data folder. `module` is not used. Returns 1.
int32_t AVQosInit(IUnknown* factory, void* module, int8_t flag);
// Counts one user less; the last one destroys every client and server left, stops the timer
// and saves "QosCfg.xml". A release without an initialisation does nothing.
void AVQosRelease();

// New objects, registered with the layer (the receiver clients and servers are then served
// by its timer). Destroying null is ignored; an object is destroyed at most once.
IAVQosClientS* AVQosCreateClientS(int32_t mediaType, uint32_t toId, uint32_t toParam);
void AVQosDestroyClientS(IAVQosClientS* client);
IAVQosClientR* AVQosCreateClientR(int32_t mediaType, uint32_t fromId, uint32_t fromParam);
void AVQosDestroyClientR(IAVQosClientR* client);
IAVQosServer* AVQosCreateServer(int32_t mediaType);
void AVQosDestroyServer(IAVQosServer* server);

namespace AVQOS_TRANSFER {

// The timer of the layer. Tests shorten it; the defaults are the layer's own.
struct AVQosTimings {
    uint32_t checkPeriodMs = 1000;
    uint32_t timerResolutionMs = 1000;
};
// Takes effect at the next first AVQosInit.
void SetAVQosTimings(const AVQosTimings& timings);

}  // namespace AVQOS_TRANSFER
