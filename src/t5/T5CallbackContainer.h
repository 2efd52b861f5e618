// The result callbacks of the device requests in flight, and the dispatch of every received
// packet that is not a server call: responses (and time-outs) to the callback registered
// under their packet id in the table of their command, device pushes to the shell, anything
// else logged and dropped. Main thread only; copies share one state.
#pragma once

#include "t5/T5PkgHeader.h"

#include "T5.User.pb.h"

#include <cstdint>
#include <functional>
#include <memory>

class QByteArray;

namespace T5 {

class T5CallbackContainerPrivate;
class T5Shell;

class T5CallbackContainer {
public:
    // Each callable receives the status and the parsed answer as its own copy: the message
    // is handed over as an rvalue, so a callable that takes it by value gets it without a
    // second copy.
    using StatusCallback = std::function<void(T5ResponeStatus)>;
    // Also the response header's sessionid and serverid, which name the new control.
    using GetT5ControlCallback =
        std::function<void(T5ResponeStatus, T5::User::GetT5ControlRsp&&, uint32_t, uint32_t)>;
    using GetT5StateCallback = std::function<void(T5ResponeStatus, T5::User::GetT5StateRsp&&)>;
    using GetT5InfoCallback = std::function<void(T5ResponeStatus, T5::User::GetT5InfoRsp&&)>;
    using GetT5NameCallback = std::function<void(T5ResponeStatus, T5::User::GetT5NameRsp&&)>;
    using SetT5ResolutionCallback = std::function<void(T5ResponeStatus, T5::User::SetT5ResolutionRsp&&)>;
    using T5DeviceInfoListCallback = std::function<void(T5ResponeStatus, T5::User::T5DeviceInfoList&&)>;

    T5CallbackContainer();

    // The shell told of the device pushes (not owned; null drops them). Copies share it.
    void setShell(T5Shell* shell);

    // Each stores the callable under a new packet id (one counter from 1 for all tables,
    // never reused) and returns the id, which travels as the header's 32-bit packetid.
    int64_t addStatusCallback(StatusCallback callback);
    int64_t addGetT5ControlCallback(GetT5ControlCallback callback);
    int64_t addGetT5StateCallback(GetT5StateCallback callback);
    int64_t addGetT5InfoCallback(GetT5InfoCallback callback);
    int64_t addGetT5NameCallback(GetT5NameCallback callback);
    int64_t addSetT5ResolutionCallback(SetT5ResolutionCallback callback);
    int64_t addSetT5DeviceInfoListCallback(T5DeviceInfoListCallback callback);
    int64_t addGetT5deviceInfoListCallback(T5DeviceInfoListCallback callback);

    // Delivers one packet: true when a callback or the shell took it, false when it was
    // dropped. A delivered entry is gone before its callable runs, so a second copy of the
    // response finds nothing; the callable may register new requests.
    bool call(const T5PkgHeader& header, const QByteArray& body);

    // Forgets the callable registered under `packetId` without calling it (a request that
    // could not be written); false when none waits under that id.
    bool remove(int64_t packetId);

private:
    std::shared_ptr<T5CallbackContainerPrivate> d;
};

}  // namespace T5
