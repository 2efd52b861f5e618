// The connection's way to write its cursor when the next update carries it: the writer calls
// it once, and the connection answers with writeSetCursor and its current cursor.
#pragma once

namespace rfb {

class WriteSetCursorCallback {
public:
    virtual void writeSetCursorCallback() = 0;

protected:
    ~WriteSetCursorCallback() = default;
};

}  // namespace rfb
