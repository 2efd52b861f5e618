/*
 * Holds the video channels of one participant in a map by channel id and answers questions about
 * their receive flag and on state. Looking up, changing or removing an absent id never creates an
 * entry; AddChannel is the method that inserts. ClearStateDone alone talks to the room, through
 * the container's message writer.
 */
#include "core/records/VideoChannelManager.h"

#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"

namespace {
constexpr uint8_t kStateOn = 2;
}

uint8_t CVideoChannelManager::IsRecvVideo(uint8_t id) const {
    auto it = m_mapChannels.find(id);
    return it == m_mapChannels.end() ? 0 : it->second.RecvVideo;
}

bool CVideoChannelManager::IsRecvVideo() const {
    for (const auto& [id, channel] : m_mapChannels) {
        if (channel.RecvVideo != 0) return true;
    }
    return false;
}

void CVideoChannelManager::AddChannel(VideoChannel& channel) {
    // The channel's own ID is the key, so it must be set before the call.
    m_mapChannels[channel.ID] = channel;
}

void CVideoChannelManager::RemoveChannel(uint8_t id) {
    m_mapChannels.erase(id);
}

void CVideoChannelManager::Clear() {
    m_mapChannels.clear();
}

void CVideoChannelManager::ClearStateDone(uint32_t user, IConfDataContainer* container) {
    if (container == nullptr) return;
    IConfMsgWriter* writer = container->GetMsgWriter();
    if (writer == nullptr) return;
    for (const auto& [id, channel] : m_mapChannels) {
        // Only channels that are on cause a message: with states 2, 0, 2 two requests go out.
        if (channel.State == kStateOn) writer->WriteUserVideoState(user, channel.ID, 0);
    }
}

bool CVideoChannelManager::ModifyChannel(uint8_t id, VideoChannel& channel) {
    auto it = m_mapChannels.find(id);
    if (it == m_mapChannels.end()) return false;
    // The given ID is stored unchecked while the key stays id, so the caller keeps the two equal.
    it->second = channel;
    return true;
}

bool CVideoChannelManager::GetChannel(uint8_t id, VideoChannel& out) const {
    auto it = m_mapChannels.find(id);
    if (it == m_mapChannels.end()) return false;
    out = it->second;
    return true;
}

uint8_t CVideoChannelManager::GetChannelState(uint8_t id) const {
    auto it = m_mapChannels.find(id);
    return it == m_mapChannels.end() ? kNoChannelState : it->second.State;
}

bool CVideoChannelManager::SetChannelState(uint8_t id, uint8_t state) {
    auto it = m_mapChannels.find(id);
    if (it == m_mapChannels.end()) return false;
    it->second.State = state;
    return true;
}

bool CVideoChannelManager::SetChannelDevIndex(uint8_t id, int index) {
    auto it = m_mapChannels.find(id);
    if (it == m_mapChannels.end()) return false;
    it->second.DevIndex = index;
    return true;
}

bool CVideoChannelManager::HasStateDone() const {
    for (const auto& [id, channel] : m_mapChannels) {
        if (channel.State == kStateOn) return true;
    }
    return false;
}

uint32_t CVideoChannelManager::GetChannelCount() const {
    return static_cast<uint32_t>(m_mapChannels.size());
}

std::map<uint32_t, VideoChannel>& CVideoChannelManager::GetChannelMap() {
    // Hands out the live map: changes made through it take effect at once, and the reference lasts
    // only as long as this object.
    return m_mapChannels;
}
