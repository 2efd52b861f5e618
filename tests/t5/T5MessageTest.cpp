// The device protocol's messages on the wire: encodings derived by hand, which bodies parse,
// packed lists, unknown enum values, required fields and the enum tests.
#include <gtest/gtest.h>

#include <set>

#include "T5.User.pb.h"
#include "t5/T5HandBytes.h"
#include "t5/T5TestSupport.h"

namespace {

using t5test::hex;
using t5test::hexOf;

std::string bytesOf(const char* spaced) {
    return hex(spaced).toStdString();
}

TEST(T5Messages, EncodeAsDerivedByHand) {
    for (const auto& c : t5test::handBytes()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hexOf(c.encode()), hexOf(bytesOf(c.bytes)));
    }
}

TEST(T5Messages, LoginWithoutStateReadsOnline) {
    T5::User::UserLoginReq m;
    const std::string body = bytesOf("08 04");
    ASSERT_TRUE(m.ParseFromArray(body.data(), int(body.size())));
    EXPECT_EQ(m.devicetype(), T5::Base::DEVICE_TYPE_PC);
    EXPECT_FALSE(m.has_state());
    EXPECT_EQ(m.state(), T5::Base::T5_STATE_ONLINE);
    EXPECT_EQ(m.nettype(), 0);
    EXPECT_EQ(m.volume(), 0);
    EXPECT_EQ(m.ip(), "");
}

// Only the five messages without required fields accept an empty body; every message names
// itself "T5.User.<name>".
TEST(T5Messages, EmptyBodyParsesOnlyWithoutRequiredFields) {
    std::set<std::string> parsed;
    for (const auto& k : t5test::messageKinds()) {
        SCOPED_TRACE(k.name);
        auto m = k.make();
        EXPECT_EQ(m->GetTypeName(), std::string("T5.User.") + k.name);
        EXPECT_EQ(m->ParseFromArray("", 0), k.emptyParses);
        EXPECT_EQ(m->ByteSizeLong(), 0u);  // nothing set, nothing written
        if (k.emptyParses) parsed.insert(k.name);
    }
    EXPECT_EQ(t5test::messageKinds().size(), 28u);
    EXPECT_EQ(parsed, (std::set<std::string>{"GetT5InfoRsp", "SetT5ZoomCameraReq", "SetT5DeviceReq",
                                             "T5DeviceInfoList", "T5SoundDigitalReq"}));
}

// Lists arrive unpacked, packed (one length-delimited block) or mixed; they are written back
// unpacked, one tag per entry.
TEST(T5Messages, PackedListsReadLikeUnpacked) {
    struct Case {
        const char* what;
        const char* bytes;
    };
    const Case cases[] = {
        {"unpacked", "08 00 08 02 10 01"},   // 08 = field 1 varint; 10 = field 2 varint
        {"packed", "0A 02 00 02 12 01 01"},  // 0A = field 1 length-delimited, 2 bytes; 12 = field 2
        {"mixed", "0A 01 00 10 01 08 02"},   // a packed block of [0], then an unpacked 2 after field 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T5::User::T5DeviceInfoList m;
        const std::string body = bytesOf(c.bytes);
        ASSERT_TRUE(m.ParseFromArray(body.data(), int(body.size())));
        ASSERT_EQ(m.sound_size(), 2);
        EXPECT_EQ(m.sound(0), 0);
        EXPECT_EQ(m.sound(1), 2);
        ASSERT_EQ(m.microphone_size(), 1);
        EXPECT_EQ(m.microphone(0), 1);
        EXPECT_TRUE(m.unknown_fields().empty());
        EXPECT_EQ(hexOf(m.SerializeAsString()), "080008021001");
    }
}

// An enum value outside its enum is kept as an unknown field, read as unset, and written
// again after the known fields.
TEST(T5Messages, UnknownEnumValueIsKeptAndWrittenLast) {
    // 68 07: field 13 (state) varint 7; 80 01 03: field 16 (audiooutput; tag 128 as a two-byte varint) 3
    const std::string body = bytesOf("68 07 80 01 03");
    T5::User::GetT5InfoRsp m;
    ASSERT_TRUE(m.ParseFromArray(body.data(), int(body.size())));
    EXPECT_FALSE(m.has_state());
    EXPECT_EQ(m.state(), 0);
    EXPECT_EQ(m.audiooutput(), 3);
    EXPECT_EQ(hexOf(m.SerializeAsString()),
              "80010368"
              "07");
}

TEST(T5Messages, RequiredFieldsAndValidEnumsDecideParsing) {
    struct Case {
        const char* what;
        const char* bytes;
        bool parses;
    };
    // GetT5StateRsp: 08 t5id, 10 valid, 18 state
    const Case cases[] = {
        {"all three", "08 05 10 01 18 03", true},
        {"without valid", "08 05 18 03", false},
        {"state 5 is no T5StateType", "08 05 10 01 18 05", false},
        {"cut inside a varint", "08 85", false},
        {"length past the end", "0A 05 01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T5::User::GetT5StateRsp m;
        const std::string body = bytesOf(c.bytes);
        EXPECT_EQ(m.ParseFromArray(body.data(), int(body.size())), c.parses);
    }
}

// Each enum test accepts exactly the listed values, checked across and around their range.
TEST(T5Messages, EnumTestsAcceptExactlyTheirValues) {
    using namespace T5::Base;
    struct Case {
        const char* name;
        bool (*isValid)(int);
        std::set<int> values;
    };
    std::set<int> user;
    for (int v : {256, 258, 260, 262, 272, 274, 276, 288, 290}) user.insert({v, v + 1});
    for (int v = 304; v <= 347; ++v) user.insert(v);
    const Case cases[] = {
        {"StatusCode", StatusCode_IsValid, {0, 1, 2}},
        {"ServerType", ServerType_IsValid, {110, 120, 130, 140}},
        {"DeviceType", DeviceType_IsValid, {0, 1, 2, 3, 4}},
        {"NetType", NetType_IsValid, {0, 1, 2}},
        {"LayoutType", LayoutType_IsValid, {0, 1, 2, 3, 4}},
        {"WindowType", WindowType_IsValid, {0, 1, 2}},
        {"T5StateType", T5StateType_IsValid, {0, 1, 2, 3, 4}},
        {"T5MediaType", T5MediaType_IsValid, {0, 1, 2}},
        {"T5AudioType", T5AudioType_IsValid, {0, 1, 2, 3}},
        {"SystemCommandID", SystemCommandID_IsValid, {0, 1, 2, 3}},
        {"UserCommandID", UserCommandID_IsValid, user},
        {"ServerCommandID",
         ServerCommandID_IsValid,
         {32768, 32769, 32770, 32771, 32772, 32773, 32774, 32775}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int v = *c.values.begin() - 3; v <= *c.values.rbegin() + 3; ++v)
            EXPECT_EQ(c.isValid(v), c.values.count(v) == 1) << v;
    }
}

}  // namespace
