// The session ids of one manager: a used flag for each id from 1 to the last id, handed out
// from a cursor that moves past every id it hands out, so a released id comes back only
// after the cursor has gone round. Any thread; one lock.
#pragma once

#include <cstdint>
#include <vector>

#include "keystone/baselib/WLock.h"

namespace SESSIONMGR {

class CSessionIdTable {
public:
    explicit CSessionIdTable(uint16_t lastId = 65535);

    // Ids 1 to `lastId`, all free, cursor at 1.
    void Reset(uint16_t lastId);
    // The first free id at or after the cursor (wrapping to 1), 0 when every id is used.
    uint16_t Alloc();
    // Marks `id` used; false when it is out of range or already used.
    bool Take(uint16_t id);
    // Marks `id` free; ids out of range are ignored.
    void Free(uint16_t id);
    bool IsUsed(uint16_t id);
    // Every id free, cursor at 1.
    void FreeAll();

private:
    WBASELIB::WLock m_Lock;
    std::vector<uint8_t> m_Used;  // index = id; 0 is never handed out
    uint16_t m_wLastId;
    uint16_t m_wCursor = 1;
};

}  // namespace SESSIONMGR
