// The meeting's data container as the rest of the core and the user interface see it.
// Only the operations in use so far are declared here; the others join in their slot order
// as the container that implements them arrives.
#pragma once

class IConfMsgWriter;

class IConfDataContainer {
public:
    // The conference message writer of the container.
    virtual IConfMsgWriter* GetMsgWriter() = 0;

    virtual ~IConfDataContainer() = default;
};
