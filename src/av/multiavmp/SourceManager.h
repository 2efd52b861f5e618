// The local sources the component was given, each with its sender, by (media type, media id).
// Callers hold the manager's lock (Lock/UnLock) around FindItem and around any use of an
// item's sender; the other operations take it themselves.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "av/multiavmp/MediaSender.h"
#include "keystone/baselib/WLock.h"

class IUnknown;

namespace WMultiAVMP {

class CGlobalInterface;

struct SOURCE_ITEM {
    uint8_t mediaType = 0;
    uint8_t mediaId = 0;
    IUnknown* source = nullptr;  // one reference held
    std::unique_ptr<CMediaSender> sender;
};

class CSourceManager {
public:
    explicit CSourceManager(CGlobalInterface* global) : m_pGlobal(global) {}
    ~CSourceManager() { RemoveAllSource(); }
    CSourceManager(const CSourceManager&) = delete;
    CSourceManager& operator=(const CSourceManager&) = delete;

    // Appends an item with a new sender for `userId` and takes a reference to `source`; the
    // item, or null when it cannot be made.
    SOURCE_ITEM* AddSource(uint8_t mediaType, uint8_t mediaId, IUnknown* source, uint32_t userId);
    // Stop the sender, release the source and delete sender and item.
    void RemoveSource(uint8_t mediaType, uint8_t mediaId);
    void RemoveAllSource();
    // Stops every sender; sources and senders stay.
    void CloseAllSender();
    // The item of the pair, or null; the caller holds the lock.
    SOURCE_ITEM* FindItem(uint8_t mediaType, uint8_t mediaId);
    // Every item, for the caller holding the lock.
    std::list<SOURCE_ITEM>& Items() { return m_Items; }

    void Lock() { m_Lock.Lock(); }
    void UnLock() { m_Lock.UnLock(); }
    WBASELIB::WLock* GetLock() { return &m_Lock; }

private:
    static void Delete(SOURCE_ITEM& item);

    CGlobalInterface* const m_pGlobal;
    WBASELIB::WLock m_Lock;
    std::list<SOURCE_ITEM> m_Items;
};

}  // namespace WMultiAVMP
