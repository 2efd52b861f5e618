// The 30-byte packet header: building, encoding, decoding (also of short input) and the
// logged text form.
#include "t5/T5PkgHeader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDebug>

#include <cstring>

#include "T5.User.pb.h"
#include "t5/T5TestSupport.h"

namespace {

using T5::T5PkgHeader;
using T5::T5PkgHeaderHelper;
using t5test::hex;

// Layout: version i16 @0, command u16 @2, packetid u32 @4, length u32 @8, t5id u64 @12,
// sessionid u32 @20, serverid u32 @24, status i16 @28; all little-endian.
TEST(T5PkgHeader, BodylessRequestIsThirtyBytes) {
    T5PkgHeader h;
    h.sessionid = 99;  // stale values that init must clear
    h.status = 4;
    h.length = 12;
    T5PkgHeaderHelper::init(&h, 0x1122334455667788ull);
    h.command = 326;
    h.packetid = 7;
    QByteArray out;
    T5PkgHeaderHelper::serialize(h, &out);
    EXPECT_EQ(out.toHex(' '), hex("01 00"                     // version 1
                                  " 46 01"                    // command 326 = 0x0146
                                  " 07 00 00 00"              // packetid 7
                                  " 00 00 00 00"              // length 0
                                  " 88 77 66 55 44 33 22 11"  // t5id
                                  " 00 00 00 00 00 00 00 00"  // sessionid, serverid
                                  " 00 00")                   // status
                                  .toHex(' '));
}

TEST(T5PkgHeader, CommandAndDeviceSitAtTheirOffsets) {
    T5PkgHeader h;
    T5PkgHeaderHelper::init(&h, 1);
    h.command = 320;
    QByteArray out;
    T5PkgHeaderHelper::serialize(h, &out);
    ASSERT_EQ(out.size(), 30);
    EXPECT_EQ(out.mid(2, 2), hex("40 01"));
    EXPECT_EQ(out.mid(12, 8), hex("01 00 00 00 00 00 00 00"));
}

TEST(T5PkgHeader, DefaultInitKeepsWhatTheCallerSets) {
    T5PkgHeader h;
    h.packetid = 5;
    h.length = 6;
    h.t5id = 7;
    h.serverid = 8;
    T5PkgHeaderHelper::defaultInit(&h);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.command, 0xFFFF);
    EXPECT_EQ(h.serverid, 0u);
    EXPECT_EQ(h.packetid, 5u);
    EXPECT_EQ(h.length, 6u);
    EXPECT_EQ(h.t5id, 7u);
}

TEST(T5PkgHeader, InitWithMessageEncodesTheBody) {
    T5::User::SetVolumeReq msg;
    msg.set_volume(-1);
    T5PkgHeader h;
    QByteArray body("stale bytes that must go");
    T5PkgHeaderHelper::init(&h, &msg, 9, &body);
    EXPECT_EQ(body, hex("08 FF FF FF FF FF FF FF FF FF 01"));
    EXPECT_EQ(h.length, 11u);
    EXPECT_EQ(h.t5id, 9u);
    EXPECT_EQ(h.version, 1);

    // Required fields are not checked when encoding: an empty GetT5StateRsp gives an empty body.
    T5::User::GetT5StateRsp unset;
    T5PkgHeaderHelper::init(&h, &unset, 9, &body);
    EXPECT_TRUE(body.isEmpty());
    EXPECT_EQ(h.length, 0u);

    T5PkgHeaderHelper::init(&h, QByteArray(300, 'x'), 10);
    EXPECT_EQ(h.length, 300u);
    EXPECT_EQ(h.t5id, 10u);
}

TEST(T5PkgHeader, SerializeWritesOverTheStartOnly) {
    T5PkgHeader h;
    T5PkgHeaderHelper::init(&h, 3);
    QByteArray out(34, '\xAB');
    T5PkgHeaderHelper::serialize(h, &out);
    ASSERT_EQ(out.size(), 34);
    EXPECT_EQ(out.mid(30), QByteArray(4, '\xAB'));
    EXPECT_EQ(out.mid(0, 2), hex("01 00"));
}

TEST(T5PkgHeader, SignedAndUnsignedFieldsReadAsSent) {
    QByteArray in(30, '\0');
    in[2] = '\x00';
    in[3] = '\x80';  // command 0x8000
    in[28] = '\xFF';
    in[29] = '\xFF';  // status 0xFFFF
    T5PkgHeader h;
    T5PkgHeaderHelper::deserialize(in, &h);
    EXPECT_EQ(h.command, 32768);
    EXPECT_EQ(h.status, -1);
}

// A field that the input does not wholly cover reads as 0; nothing past the input is read
// (the bytes after it in memory are sentinels that would show up in a field).
TEST(T5PkgHeader, ShortInputZeroFills) {
    const char full[] =
        "\x01\x00"                          // version 1
        "\x40\x01"                          // command 320
        "\x07\x00\x00\x00"                  // packetid 7
        "\x02\x00\x00\x00"                  // length 2
        "\x4D\x00\x00\x00\x00\x00\x00\x00"  // t5id 77
        "\x05\x00\x00\x00"                  // sessionid 5
        "\x06\x00\x00\x00"                  // serverid 6
        "\x03\x00";                         // status 3
    struct Case {
        int size;
        T5PkgHeader expect;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {7, {1, 320, 0, 0, 0, 0, 0, 0}},    // packetid needs bytes 4..7
        {29, {1, 320, 7, 2, 77, 5, 6, 0}},  // status needs bytes 28..29
        {30, {1, 320, 7, 2, 77, 5, 6, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        std::memcpy(buffer, full, size_t(c.size));
        T5PkgHeader h{-5, 9, 9, 9, 9, 9, 9, -5};  // every field overwritten
        T5PkgHeaderHelper::deserialize(QByteArray::fromRawData(buffer, c.size), &h);
        EXPECT_EQ(h.version, c.expect.version);
        EXPECT_EQ(h.command, c.expect.command);
        EXPECT_EQ(h.packetid, c.expect.packetid);
        EXPECT_EQ(h.length, c.expect.length);
        EXPECT_EQ(h.t5id, c.expect.t5id);
        EXPECT_EQ(h.sessionid, c.expect.sessionid);
        EXPECT_EQ(h.serverid, c.expect.serverid);
        EXPECT_EQ(h.status, c.expect.status);
    }
}

TEST(T5PkgHeader, RoundTripsEveryField) {
    const T5PkgHeader in{-2, 0xFFFE, 0xFFFFFFFFu, 123456, 0xFFFFFFFFFFFFFFFFull, 0x80000000u, 17, -32768};
    QByteArray bytes;
    T5PkgHeaderHelper::serialize(in, &bytes);
    T5PkgHeader out;
    T5PkgHeaderHelper::deserialize(bytes, &out);
    EXPECT_EQ(out.version, in.version);
    EXPECT_EQ(out.command, in.command);
    EXPECT_EQ(out.packetid, in.packetid);
    EXPECT_EQ(out.length, in.length);
    EXPECT_EQ(out.t5id, in.t5id);
    EXPECT_EQ(out.sessionid, in.sessionid);
    EXPECT_EQ(out.serverid, in.serverid);
    EXPECT_EQ(out.status, in.status);
}

TEST(T5PkgHeader, LoggedTextFormCarriesEveryField) {
    const T5PkgHeader h{1, 320, 7, 2, 77, 5, 6, -1};
    t5test::DebugCapture capture;
    qDebug() << h;
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(
        capture.lines().front(),
        "--------------\npkg header:\nversion: 1 ,\ncommand: 320 ,\npacketid: 7 ,\nlength: 2 ,\nt5id: 77 ,"
        "\nsessionid: 5 ,\nserverid: 6 ,\nstatus: -1 --------------");
}

}  // namespace
