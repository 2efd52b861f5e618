// Time constants and limits of the file transfers, with the protocol's values as defaults.
// A transfer copies the process-wide settings when it is made; tests shorten the times (and
// lower the limits) before they start one.
#pragma once

#include <cstdint>

#include "file/filemp/FileMsgQueue.h"

struct FileMPSettings {
    // A transfer's worker thread waits this long at most for its next message.
    uint32_t workerWaitMs = 1000;
    // Progress events come at most this often.
    uint32_t progressIntervalMs = 1000;
    // A sub-file the server reports not ready (8199) is asked for again after this long.
    uint32_t notReadyRetryMs = 4000;
    // Bytes a packed sub-file may unpack to: the protocol's sizes are 32-bit.
    uint64_t maxUnpackedBytes = 0xFFFFFFFFull;
    // Messages a transfer's queue holds for its worker thread.
    uint32_t queueCapacity = kFileMsgQueueCapacity;
};

// The settings the next transfer takes (copied under a lock; any thread).
void SetFileMPSettings(const FileMPSettings& settings);
FileMPSettings GetFileMPSettings();
