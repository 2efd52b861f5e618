// Where the test-sound player's reports go. PowerInfoEvent comes on the player's level-timer
// thread and PlayDoneEvent on its output queue's thread (for a sound with nothing to play,
// inside KVPlayWav::Start): a receiver hands them on to its own thread and does not call the
// player from them, but for SetDelegate(nullptr).
#pragma once

class IKVPlayWavProc {
public:
    // The loudness of the last 125 ms heard: the average power in dBFS (0 at full scale,
    // negative below).
    virtual void PowerInfoEvent(float level) = 0;
    // The sound has ended because the file is exhausted; once per start.
    virtual void PlayDoneEvent() = 0;

protected:
    ~IKVPlayWavProc() = default;
};
