/*
 * Keeps one used byte per session id under a lock, so threads that allocate at the same time
 * cannot get the same id.
 */
#include "keystone/sessionmanager/SessionIdTable.h"

namespace SESSIONMGR {

// A last id of 0 is raised to 1, so the table holds at least one id.
CSessionIdTable::CSessionIdTable(uint16_t lastId) : m_wLastId(lastId ? lastId : 1) {
    m_Used.assign(uint32_t(m_wLastId) + 1, 0);
}

void CSessionIdTable::Reset(uint16_t lastId) {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_wLastId = lastId ? lastId : 1;
    m_Used.assign(uint32_t(m_wLastId) + 1, 0);
    m_wCursor = 1;
}

uint16_t CSessionIdTable::Alloc() {
    WBASELIB::WAutoLock guard(&m_Lock);
    // Wider than an id, so stepping past 65535 gives 65536, which the range check turns into 1.
    uint32_t id = m_wCursor;
    // One full circle at most: with last id 3 and the cursor at 3 it looks at 3, 1 and 2.
    for (uint32_t probe = 0; probe < m_wLastId; ++probe) {
        if (id == 0 || id > m_wLastId) id = 1;
        if (!m_Used[id]) {
            m_Used[id] = 1;
            m_wCursor = uint16_t(id >= m_wLastId ? 1 : id + 1);
            return uint16_t(id);
        }
        ++id;
    }
    return 0;
}

bool CSessionIdTable::Take(uint16_t id) {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (id == 0 || id > m_wLastId || m_Used[id]) return false;
    m_Used[id] = 1;
    return true;
}

void CSessionIdTable::Free(uint16_t id) {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (id == 0 || id > m_wLastId) return;
    m_Used[id] = 0;
}

bool CSessionIdTable::IsUsed(uint16_t id) {
    WBASELIB::WAutoLock guard(&m_Lock);
    return id != 0 && id <= m_wLastId && m_Used[id];
}

void CSessionIdTable::FreeAll() {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_Used.assign(uint32_t(m_wLastId) + 1, 0);
    m_wCursor = 1;
}

}  // namespace SESSIONMGR
