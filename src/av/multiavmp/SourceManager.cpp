/*
 * Keeps a list of items, each pairing a counted reference on a source with the sender it owns.
 * Adding, removing and stopping take the lock themselves, while the lookup leaves it to the
 * caller. Items live in a std::list, so a returned pointer stays valid until that item is erased,
 * whatever else is added or removed.
 */
#include "av/multiavmp/SourceManager.h"

#include <new>

#include "keystone/framework/Unknown.h"

namespace WMultiAVMP {

SOURCE_ITEM* CSourceManager::AddSource(uint8_t mediaType, uint8_t mediaId, IUnknown* source, uint32_t userId) {
    if (!source) return nullptr;
    std::unique_ptr<CMediaSender> sender(new (std::nothrow) CMediaSender(m_pGlobal, userId, mediaType, mediaId));
    if (!sender) return nullptr;
    WBASELIB::WAutoLock guard(&m_Lock);
    SOURCE_ITEM item;
    item.mediaType = mediaType;
    item.mediaId = mediaId;
    item.source = source;
    item.sender = std::move(sender);
    source->AddRef();
    m_Items.push_back(std::move(item));
    return &m_Items.back();
}

// Callers hold the lock. The sender is stopped and destroyed first, so the item's reference to the
// source lasts until its sender is gone.
void CSourceManager::Delete(SOURCE_ITEM& item) {
    if (item.sender) item.sender->Stop();
    item.sender.reset();
    if (item.source) item.source->Release();
    item.source = nullptr;
}

void CSourceManager::RemoveSource(uint8_t mediaType, uint8_t mediaId) {
    WBASELIB::WAutoLock guard(&m_Lock);
    for (auto it = m_Items.begin(); it != m_Items.end(); ++it) {
        // Adding does not check for duplicate pairs; each call here removes the oldest match.
        if (it->mediaType == mediaType && it->mediaId == mediaId) {
            Delete(*it);
            m_Items.erase(it);
            return;
        }
    }
}

void CSourceManager::RemoveAllSource() {
    WBASELIB::WAutoLock guard(&m_Lock);
    for (SOURCE_ITEM& item : m_Items) Delete(item);
    m_Items.clear();
}

void CSourceManager::CloseAllSender() {
    WBASELIB::WAutoLock guard(&m_Lock);
    for (SOURCE_ITEM& item : m_Items)
        if (item.sender) item.sender->Stop();
}

SOURCE_ITEM* CSourceManager::FindItem(uint8_t mediaType, uint8_t mediaId) {
    for (SOURCE_ITEM& item : m_Items)
        if (item.mediaType == mediaType && item.mediaId == mediaId) return &item;
    return nullptr;
}

}  // namespace WMultiAVMP
