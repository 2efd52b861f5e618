// The sharing side's reader of the viewer's messages: each call reads exactly one message
// from the input stream and delivers it to the handler. The version-3 form adds ClientInit
// and the dispatch by message type.
//
// Threads: used on the sharer's connection thread only.
#pragma once

namespace rdr {
class InStream;
}

namespace rfb {

class SMsgHandler;

class SMsgReader {
public:
    virtual ~SMsgReader() = default;
    SMsgReader(const SMsgReader&) = delete;
    SMsgReader& operator=(const SMsgReader&) = delete;

    virtual void readClientInit() = 0;
    // One message: its type byte and its body.
    virtual void readMsg() = 0;

    rdr::InStream* getInStream() const { return is; }

protected:
    // Both are borrowed and outlive the reader.
    SMsgReader(SMsgHandler* handler, rdr::InStream* is);

    virtual void readSetPixelFormat();
    virtual void readSetEncodings();
    virtual void readFramebufferUpdateRequest();
    virtual void readKeyEvent();
    virtual void readPointerEvent();
    // A text longer than "MaxCutText" is skipped and reported on stderr.
    virtual void readClientCutText();

    SMsgHandler* handler;
    rdr::InStream* is;
};

}  // namespace rfb
