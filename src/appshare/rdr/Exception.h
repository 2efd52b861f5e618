// The failures of the stream and RFB code. Every failure there is thrown as one of these, by
// value, and caught by reference at the component's worker thread, which logs it and ends the
// connection; nothing thrown crosses a component boundary.
#pragma once

namespace rdr {

class Exception {
public:
    // The text, cut at kMaxText characters; "Exception" when none is given.
    explicit Exception(const char* text = nullptr);
    virtual ~Exception() = default;
    virtual const char* str() const { return text_; }

    // Longest text kept, without the terminator.
    static constexpr int kMaxText = 255;

protected:
    char text_[kMaxText + 1];
};

// "<text>: <system message> (<err>)", the whole cut at 255 characters.
class SystemException : public Exception {
public:
    SystemException(const char* text, int err);
    int err;
};

// The peer closed the stream.
class EndOfStream : public Exception {
public:
    EndOfStream() : Exception("End of stream") {}
};

// A descriptor wait passed its time-out.
class TimedOut : public Exception {
public:
    TimedOut() : Exception("Timed out") {}
};

}  // namespace rdr
