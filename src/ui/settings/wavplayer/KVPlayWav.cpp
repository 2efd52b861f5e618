#include "ui/settings/wavplayer/KVPlayWav.h"

#include <mutex>
#include <utility>

#include "platform/audio/PulseAudioDevice.h"
#include "ui/settings/wavplayer/KVOCPlayWav.h"
#include "ui/settings/wavplayer/WavPlayerLog.h"

// The one handle through which both report closures reach the delegate. Recursive, so that a
// receiver may clear itself from inside a report.
struct KVPlayWavDelegate {
    std::recursive_mutex mutex;
    IKVPlayWavProc* delegate = nullptr;
};

namespace {

std::unique_ptr<platform::AudioDevice> defaultDevice() {
    if (std::unique_ptr<platform::AudioDevice> device = platform::createAudioDevice()) return device;
    return std::make_unique<platform::PulseAudioDevice>();
}

}  // namespace

KVPlayWav::KVPlayWav() : KVPlayWav(&defaultDevice) {}

KVPlayWav::KVPlayWav(platform::AudioDeviceFactory deviceFactory)
    : m_delegate(std::make_shared<KVPlayWavDelegate>()), m_deviceFactory(std::move(deviceFactory)) {}

KVPlayWav::~KVPlayWav() {
    SetDelegate(nullptr);
    releasePlayer();
}

void KVPlayWav::SetFilePath(const std::string& path) {
    m_path = path;
}

void KVPlayWav::SetDelegate(IKVPlayWavProc* delegate) {
    std::lock_guard<std::recursive_mutex> lock(m_delegate->mutex);
    m_delegate->delegate = delegate;
}

void KVPlayWav::Start() {
    if (m_path.empty()) return;
    // The closures hold the handle, never this object.
    std::shared_ptr<KVPlayWavDelegate> handle = m_delegate;
    auto power = [handle](float level) {
        std::lock_guard<std::recursive_mutex> lock(handle->mutex);
        if (handle->delegate) handle->delegate->PowerInfoEvent(level);
    };
    std::shared_ptr<KVOCPlayWav> player = KVOCPlayWav::initWithAudio(m_path, power, m_deviceFactory);
    if (player) {
        player->setPlayDoneEvent([handle] {
            std::lock_guard<std::recursive_mutex> lock(handle->mutex);
            if (handle->delegate) handle->delegate->PlayDoneEvent();
        });
    }
    if (m_OCObj) {
        wavPlayerLog("m_OCObj is release");
        releasePlayer();
    }
    m_OCObj = player;
    // Started through the local reference: a report from inside start may start anew.
    if (player) player->start();
}

void KVPlayWav::Stop() {
    if (m_path.empty()) return;
    if (m_OCObj) m_OCObj->stop();
}

void KVPlayWav::releasePlayer() {
    std::shared_ptr<KVOCPlayWav> old = std::move(m_OCObj);
    if (old) old->stop();
}
