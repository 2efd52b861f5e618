// The test-sound player of the audio settings page: plays one sound file on the default
// output so that the user can check the speaker, reports its loudness every 125 ms and its
// end. The file is raw 16-bit mono PCM at 48000 Hz from byte 42 on; its header is not read.
//
// Threads: made, driven and destroyed by one thread, the owner's. The reports come on the
// player's own threads (IKVPlayWavProc.h) through one delegate handle under a lock, so once
// SetDelegate(nullptr) or the destructor has returned, no report runs or begins.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioDevice.h"
#include "ui/settings/wavplayer/IKVPlayWavProc.h"

class KVOCPlayWav;
struct KVPlayWavDelegate;

class KVPlayWav {
public:
    // Plays through the sound backend the platform layer offers (PulseAudio when none is
    // registered).
    KVPlayWav();
    // Plays through devices made by `deviceFactory`, one per start.
    explicit KVPlayWav(platform::AudioDeviceFactory deviceFactory);
    // Drops the delegate, then the player, which stops the sound at once.
    ~KVPlayWav();
    KVPlayWav(const KVPlayWav&) = delete;
    KVPlayWav& operator=(const KVPlayWav&) = delete;

    // The file to play, a UTF-8 path, taken as it stands.
    void SetFilePath(const std::string& path);
    // The receiver of the reports, not owned; null drops them.
    void SetDelegate(IKVPlayWavProc* delegate);
    // Plays the file from its beginning with a new player. The player that played before is
    // released first (its sound stops), also when the new file cannot be opened. Nothing
    // happens for an empty path.
    void Start();
    // Stops the current player's sound at once; nothing for an empty path or no player.
    void Stop();

private:
    // Stops the held player, waits out its threads, and drops it.
    void releasePlayer();

    std::string m_path;
    std::shared_ptr<KVPlayWavDelegate> m_delegate;
    std::shared_ptr<KVOCPlayWav> m_OCObj;
    platform::AudioDeviceFactory m_deviceFactory;
};
