// Value records of what the client knows about a meeting-room device: `T5DeviceInfo`, the
// whole device, and `T5DeviceInfoList`, its audio devices. Created, copied and read on the
// main thread; they travel by value in signals, vectors and maps.
#pragma once

#include <QMetaType>
#include <QVector>

#include <cstdint>
#include <string>

namespace T5 {
namespace User {
class GetT5InfoRsp;
class T5DeviceInfoList;
}  // namespace User

class T5DeviceInfo {
public:
    // A new record equals a cleared one.
    T5DeviceInfo();

    // `nettype` 2, every other number 0, every text empty.
    void clear();
    // Overwrites all sixteen fields from the message; an absent field gives the message's
    // default (so `nettype` 0), not what `clear` gives. Texts are copied byte for byte.
    void parse(T5::User::GetT5InfoRsp rsp);

    int32_t nettype;
    int32_t state;
    uint64_t t5id;
    // The texts hold the UTF-8 bytes that arrived, unchecked.
    std::string name;
    std::string resolutions;  // "w,h;w,h;..."
    std::string resolution;
    std::string imei;
    std::string sysversion;
    std::string appversion;
    std::string ip;
    std::string mask;
    std::string gateway;
    std::string dns;
    int32_t volume;
    int32_t audioinput;
    int32_t audiooutput;
};

class T5DeviceInfoList {
public:
    T5DeviceInfoList() = default;
    T5DeviceInfoList(const T5DeviceInfoList& other) = default;
    T5DeviceInfoList& operator=(T5DeviceInfoList other);

    // Appends the message's lists in the device's order and takes its two numbers; used on
    // a new record, which then holds exactly the message's lists.
    void parse(T5::User::T5DeviceInfoList list);

    // Implicitly shared: copies share storage until one of them is written.
    QVector<int> sound;
    QVector<int> microphone;
    int audioinput = 0;
    int audiooutput = 0;
};

// Registers both records with Qt's meta-type system under their short names ("T5DeviceInfo",
// "T5DeviceInfoList"), their qualified names and inside QVector, so that signals carrying
// them work across queued connections. Called once by the application's start-up.
void registerT5MetaTypes();

}  // namespace T5

Q_DECLARE_METATYPE(T5::T5DeviceInfo)
Q_DECLARE_METATYPE(T5::T5DeviceInfoList)
