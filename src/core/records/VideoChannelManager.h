// The video channels of one participant (one per camera), keyed by channel id. Embedded by
// value in every participant record, so it is copied wherever the record is copied.
// Main thread only, like the records that hold it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class IConfDataContainer;

struct VideoChannel {
    int DevIndex = 0;       // local capture device the channel comes from (local user only)
    int Operation = 0;      // 1 = add, 2 = change, as carried by the AV-info notices
    uint8_t ID = 0;         // channel id; the key in the manager
    uint8_t State = 0;      // 2 = the channel's video is on
    uint8_t RecvVideo = 0;  // 1 = this client receives the channel
    std::wstring Name;      // camera name
};

class CVideoChannelManager {
public:
    // Returned by GetChannelState for an unknown channel, so it never reads as "off".
    static constexpr uint8_t kNoChannelState = 0xFF;

    CVideoChannelManager() = default;
    CVideoChannelManager(const CVideoChannelManager&) = default;
    CVideoChannelManager(CVideoChannelManager&&) noexcept = default;
    CVideoChannelManager& operator=(const CVideoChannelManager&) = default;
    CVideoChannelManager& operator=(CVideoChannelManager&&) noexcept = default;
    virtual ~CVideoChannelManager() = default;

    // The receive flag of the channel; 0 when the channel is absent.
    virtual uint8_t IsRecvVideo(uint8_t id) const;
    // True when any channel is being received.
    virtual bool IsRecvVideo() const;
    // Inserts the channel under its ID, replacing every field of a channel already there.
    virtual void AddChannel(VideoChannel& channel);
    virtual void RemoveChannel(uint8_t id);
    virtual void Clear();
    // Asks the room to switch off every channel that is on (6509 per channel, ascending id).
    // The channels stay as they are until the room's notice comes back; a null container sends nothing.
    virtual void ClearStateDone(uint32_t user, IConfDataContainer* container);
    // Overwrites an existing channel (the key stays); false and nothing added when absent.
    virtual bool ModifyChannel(uint8_t id, VideoChannel& channel);
    virtual bool GetChannel(uint8_t id, VideoChannel& out) const;
    // The channel's State, kNoChannelState when absent.
    virtual uint8_t GetChannelState(uint8_t id) const;
    virtual bool SetChannelState(uint8_t id, uint8_t state);
    virtual bool SetChannelDevIndex(uint8_t id, int index);
    // True when any channel's State is 2.
    virtual bool HasStateDone() const;
    virtual uint32_t GetChannelCount() const;
    virtual std::map<uint32_t, VideoChannel>& GetChannelMap();

private:
    std::map<uint32_t, VideoChannel> m_mapChannels;
};
