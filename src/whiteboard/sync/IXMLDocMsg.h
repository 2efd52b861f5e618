// The whiteboard session's codec as its users see it: IXMLDocMsgProcessor reads one received
// packet, IXMLDocMsgWriter sends one request, and IXMLDocMsgReaderCallback receives each
// message the processor has read. Strings are NUL-terminated, null for an absent one; every
// call runs on the main thread.
#pragma once

#include <cstdint>

#include "keystone/framework/Guid.h"

class IXMLDocMsgProcessor {
public:
    // Parses one session payload and hands its message to the callback; the callback's
    // answer, false for a packet that was dropped.
    virtual bool ProcessMsg(const uint8_t* data, uint32_t length) = 0;
    virtual ~IXMLDocMsgProcessor() = default;
};

// Each writer answers true when the packet was handed to the session.
class IXMLDocMsgWriter {
public:
    virtual bool WriteLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& document) = 0;
    virtual bool WriteBye() = 0;
    virtual bool WriteGetDocReq() = 0;
    virtual bool WriteClearDoc() = 0;
    virtual bool WriteInsertDocNode(uint8_t firstFlag, uint8_t secondFlag, const char* path, const char* second,
                                    const char* xml) = 0;
    virtual bool WriteModifyDocNode(const char* path, const char* xml) = 0;
    virtual bool WriteDelDocNode(const char* path) = 0;

protected:
    ~IXMLDocMsgWriter() = default;
};

class IXMLDocMsgReaderCallback {
public:
    virtual bool OnLoginRep(uint16_t result) = 0;
    virtual bool OnBye() = 0;
    // The whole fetched document, `length` bytes followed by a NUL.
    virtual bool OnGetDocRep(const char* text, uint32_t length) = 0;
    virtual bool OnClearDoc() = 0;
    virtual bool OnInsertDocNode(uint8_t firstFlag, uint8_t secondFlag, const char* path, const char* second,
                                 const char* xml) = 0;
    virtual bool OnModifyDocNode(const char* path, const char* xml) = 0;
    virtual bool OnDelDocNode(const char* path) = 0;

protected:
    ~IXMLDocMsgReaderCallback() = default;
};
