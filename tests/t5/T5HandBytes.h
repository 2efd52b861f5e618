// Message bodies derived by hand from the wire rules (tag = field number << 3 | wire type;
// varints little-endian in 7-bit groups, a negative int32 sign-extended to ten bytes), with
// what `protoc --decode_raw` prints for them. Shared by the encoding test and the peer test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "T5.User.pb.h"

namespace t5test {

struct HandBytes {
    const char* what;
    const char* bytes;                    // spaced hex
    const char* decodeRaw;                // protoc's text for them
    std::function<std::string()> encode;  // our encoding of the same message
};

inline const std::vector<HandBytes>& handBytes() {
    using namespace T5::User;
    static const std::vector<HandBytes> cases{
        // 08 2A: field 1 varint 42; 10 00: field 2 varint 0; 18 00: field 3 varint 0 (set, so sent)
        {"InviteT5ControlReq{t5id 42, session 0, server 0}", "08 2A 10 00 18 00", "1: 42\n2: 0\n3: 0\n",
         [] {
             InviteT5ControlReq m;
             m.set_t5id(42);
             m.set_session(0);
             m.set_server(0);
             return m.SerializeAsString();
         }},
        // t5id only: session and server unset, so absent
        {"DropT5ControlReq{t5id 42}", "08 2A", "1: 42\n",
         [] {
             DropT5ControlReq m;
             m.set_t5id(42);
             return m.SerializeAsString();
         }},
        // -1 as int32 is written as the 64-bit 0xFFFF_FFFF_FFFF_FFFF: nine 0xFF groups and a final 0x01
        {"SetVolumeReq{volume -1}", "08 FF FF FF FF FF FF FF FF FF 01", "1: 18446744073709551615\n",
         [] {
             SetVolumeReq m;
             m.set_volume(-1);
             return m.SerializeAsString();
         }},
        // devicetype 4 (DEVICE_TYPE_PC); state keeps its default and is not written
        {"UserLoginReq{devicetype 4}", "08 04", "1: 4\n",
         [] {
             UserLoginReq m;
             m.set_devicetype(T5::Base::DEVICE_TYPE_PC);
             return m.SerializeAsString();
         }},
        // 20 = field 4 varint (pre_session), 28 = field 5 varint (pre_server)
        {"GetT5ControlReq{t5id 9, pre_session 5, pre_server 6}", "08 09 20 05 28 06", "1: 9\n4: 5\n5: 6\n",
         [] {
             GetT5ControlReq m;
             m.set_t5id(9);
             m.set_pre_session(5);
             m.set_pre_server(6);
             return m.SerializeAsString();
         }},
    };
    return cases;
}

}  // namespace t5test
