/*
 * Fills the plain device records from relay messages and makes them known to Qt's meta-type
 * system. The parse methods take the protobuf message by value and copy or move its fields into
 * the record.
 */
#include "t5/T5DeviceInfo.h"

#include "T5.User.pb.h"

#include <utility>

namespace T5 {

// The numbers have no initialisers of their own, so without this call they would be indeterminate.
T5DeviceInfo::T5DeviceInfo() {
    clear();
}

void T5DeviceInfo::clear() {
    nettype = 2;
    state = 0;
    t5id = 0;
    name.clear();
    resolutions.clear();
    resolution.clear();
    imei.clear();
    sysversion.clear();
    appversion.clear();
    ip.clear();
    mask.clear();
    gateway.clear();
    dns.clear();
    volume = 0;
    audioinput = 0;
    audiooutput = 0;
}

// The message is this method's own, so its texts can be moved out rather than copied again.
void T5DeviceInfo::parse(T5::User::GetT5InfoRsp rsp) {
    nettype = rsp.nettype();
    state = rsp.state();
    t5id = rsp.t5id();
    name = std::move(*rsp.mutable_name());
    resolutions = std::move(*rsp.mutable_resolutions());
    resolution = std::move(*rsp.mutable_resolution());
    imei = std::move(*rsp.mutable_imei());
    sysversion = std::move(*rsp.mutable_sysversion());
    appversion = std::move(*rsp.mutable_appversion());
    ip = std::move(*rsp.mutable_ip());
    mask = std::move(*rsp.mutable_mask());
    gateway = std::move(*rsp.mutable_gateway());
    dns = std::move(*rsp.mutable_dns());
    volume = rsp.volume();
    audioinput = rsp.audioinput();
    audiooutput = rsp.audiooutput();
}

// `other` is complete before any member changes, so a record assigned to itself keeps its values.
T5DeviceInfoList& T5DeviceInfoList::operator=(T5DeviceInfoList other) {
    sound = std::move(other.sound);
    microphone = std::move(other.microphone);
    audioinput = other.audioinput;
    audiooutput = other.audiooutput;
    return *this;
}

void T5DeviceInfoList::parse(T5::User::T5DeviceInfoList list) {
    sound.reserve(sound.size() + list.sound_size());
    for (int v : list.sound()) sound.append(v);
    microphone.reserve(microphone.size() + list.microphone_size());
    for (int v : list.microphone()) microphone.append(v);
    audioinput = list.audioinput();
    audiooutput = list.audiooutput();
}

// Queued connections look a type up by the name written in the signal, hence the short names
// beside the qualified ones.
void registerT5MetaTypes() {
    qRegisterMetaType<T5::T5DeviceInfoList>("T5DeviceInfoList");
    qRegisterMetaType<T5::T5DeviceInfo>("T5DeviceInfo");
    qRegisterMetaType<T5::T5DeviceInfoList>();
    qRegisterMetaType<T5::T5DeviceInfo>();
    qRegisterMetaType<QVector<T5::T5DeviceInfo>>("QVector<T5DeviceInfo>");
    qRegisterMetaType<QVector<T5::T5DeviceInfo>>();
}

}  // namespace T5
