// State of T5CallbackContainer: the packet-id counter, the eight callback tables and the
// delivery of one response to its table or of one push to the shell.
#pragma once

#include "t5/T5CallbackContainer.h"

#include <unordered_map>

namespace T5 {

class T5CallbackContainerPrivate {
public:
    using C = T5CallbackContainer;

    // Each returns true when it delivered.
    bool callStatusCallback(int64_t packetId, T5ResponeStatus status);
    bool callGetT5ControlCallback(int64_t packetId, T5ResponeStatus status, const QByteArray& body,
                                  uint32_t sessionId, uint32_t serverId);
    bool callGetT5StateCallback(int64_t packetId, T5ResponeStatus status, const QByteArray& body);
    bool callGetT5InfoCallback(int64_t packetId, T5ResponeStatus status, const QByteArray& body);
    bool callGetT5NameCallback(int64_t packetId, T5ResponeStatus status, const QByteArray& body);
    bool callSetT5ResolutionCallback(int64_t packetId, T5ResponeStatus status, const QByteArray& body);
    bool callSetT5DeviceInfoCallback(int64_t packetId, T5ResponeStatus status, const QByteArray& body);
    bool callGetT5DeviceInfoListCallback(int64_t packetId, T5ResponeStatus status, const QByteArray& body);

    // Pushes: the device comes from the header; true when the shell was told.
    bool syncT5state(uint64_t t5id, T5ResponeStatus status, const QByteArray& body);
    bool syncT5DeviceList(uint64_t t5id, T5ResponeStatus status, const QByteArray& body);
    bool sendT5SoundDigital(uint64_t t5id, T5ResponeStatus status, const QByteArray& body);

    // Stores `callback` under the next packet id and returns that id.
    template <class Callback>
    int64_t add(std::unordered_map<int64_t, Callback>& table, Callback callback, const char* kind);

    T5Shell* shell = nullptr;  // told of the pushes; not owned
    int64_t nextPacketId = 1;
    std::unordered_map<int64_t, C::StatusCallback> statusCallbacks;
    std::unordered_map<int64_t, C::GetT5ControlCallback> getT5ControlCallbacks;
    std::unordered_map<int64_t, C::GetT5StateCallback> getT5StateCallbacks;
    std::unordered_map<int64_t, C::GetT5InfoCallback> getT5InfoCallbacks;
    std::unordered_map<int64_t, C::GetT5NameCallback> getT5NameCallbacks;
    std::unordered_map<int64_t, C::SetT5ResolutionCallback> setT5ResolutionCallbacks;
    std::unordered_map<int64_t, C::T5DeviceInfoListCallback> setT5DeviceInfoListCallbacks;
    std::unordered_map<int64_t, C::T5DeviceInfoListCallback> getT5DeviceInfoListCallbacks;
};

}  // namespace T5
