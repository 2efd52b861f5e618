// The QoS layer's log channel: the component log "AVQuality" that the first AVQosInit opens
// through the factory's log allocator. Before that, lines go nowhere; the log stays open
// after the layer is released.
#pragma once

class IWLog;

namespace AVQOS_TRANSFER {

// Prints one printf-style line to the QoS log without a level test; any thread.
void QosLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs `log` (a reference is taken; null closes the channel) and releases the previous one.
void SetQosLog(IWLog* log);
// True while a log is installed.
bool HasQosLog();

}  // namespace AVQOS_TRANSFER
