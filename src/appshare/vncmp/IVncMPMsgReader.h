// What a VNC-MP message processor hands on: the decoded login, bye and data messages of its
// session. Each component implements the messages it takes; the others answer 0 and do
// nothing. The results go back to the caller of ProcessMsg, which does not look at them.
//
// Threads: called on the thread that calls ProcessMsg (the component's worker).
#pragma once

#include <cstdint>

#include "keystone/baselib/WGuid.h"

class IVncMPMsgReader {
public:
    virtual ~IVncMPMsgReader() = default;

    virtual int OnHostReq(const _GUID& /*serverGuid*/, uint32_t /*userId*/, uint32_t /*checkCode*/) {
        return 0;
    }
    virtual int OnHostRep(const _GUID& /*serverGuid*/, uint32_t /*id*/, uint16_t /*result*/) { return 0; }
    virtual int OnHostBye(const _GUID& /*serverGuid*/, uint32_t /*userId*/) { return 0; }
    virtual int OnViewReq(const _GUID& /*serverGuid*/, uint32_t /*localUserId*/, uint32_t /*remoteUserId*/,
                          uint32_t /*checkCode*/) {
        return 0;
    }
    virtual int OnViewRep(const _GUID& /*serverGuid*/, uint32_t /*id1*/, uint32_t /*id2*/,
                          uint16_t /*result*/) {
        return 0;
    }
    virtual int OnViewBye(const _GUID& /*serverGuid*/, uint32_t /*localUserId*/, uint32_t /*remoteUserId*/) {
        return 0;
    }
    // One whole chunk. The bytes stay valid until the call returns: they are the packet's own
    // (a chunk of one fragment) or the processor's reassembly buffer.
    virtual int OnData(uint8_t* /*data*/, uint32_t /*length*/) { return 0; }
};
