// The encoding names and the encoder and decoder registries.
#include <gtest/gtest.h>

#include <string>

#include "appshare/rfb/encodings/Decoder.h"
#include "appshare/rfb/encodings/Encoder.h"
#include "appshare/rfb/encodings/RawDecoder.h"
#include "appshare/rfb/encodings/RawEncoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/support/ThrownText.h"

namespace {

using kvtest::thrownText;

TEST(EncodingNames, NamesAndNumbers) {
    struct Row {
        int num;
        const char* name;
    } rows[] = {{0, "raw"},     {1, "copyRect"}, {2, "RRE"},   {4, "CoRRE"},
                {5, "hextile"}, {7, "Tight"},    {8, "Video"}, {16, "ZRLE"}};
    for (const Row& r : rows) {
        EXPECT_STREQ(rfb::encodingName(r.num), r.name);
        EXPECT_EQ(rfb::encodingNum(r.name), r.num);
    }
    // The gaps between the known numbers, the values beyond them and negative ones such as -239
    // give a fixed text and never null, so the result can be printed directly.
    for (int unknown : {3, 6, 9, 15, 17, 255, -239, -1})
        EXPECT_STREQ(rfb::encodingName(unknown), "[unknown encoding]") << unknown;
    // Names are matched without regard to case, although encodingName returns one fixed spelling.
    EXPECT_EQ(rfb::encodingNum("zrle"), 16);
    EXPECT_EQ(rfb::encodingNum("video"), 8);
    EXPECT_EQ(rfb::encodingNum("HEXTILE"), 5);
    EXPECT_EQ(rfb::encodingNum("CoRRE"), 4);  // a name without an encoder or decoder
    // The text for unknown numbers is not itself a name, so it does not map back to a number;
    // empty and null names also give -1.
    EXPECT_EQ(rfb::encodingNum("[unknown encoding]"), -1);
    EXPECT_EQ(rfb::encodingNum(""), -1);
    EXPECT_EQ(rfb::encodingNum(nullptr), -1);
}

TEST(EncodingRegistry, ThisBuildRegistersRawRreAndHextileBothWays) {
    for (unsigned e : {0u, 2u, 5u}) {
        EXPECT_TRUE(rfb::Encoder::supported(e)) << e;
        EXPECT_TRUE(rfb::Decoder::supported(e)) << e;
    }
    // copyRect (1) and CoRRE (4) have names but nothing registered. 255 is the last slot of the
    // table, 256 the first number outside it, and 0xFFFFFFFF is what -1 becomes as unsigned.
    for (unsigned e : {1u, 3u, 4u, 255u, 256u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(rfb::Encoder::supported(e)) << e;
        EXPECT_FALSE(rfb::Decoder::supported(e)) << e;
        EXPECT_EQ(rfb::Encoder::createEncoder(e, nullptr), nullptr) << e;
        EXPECT_EQ(rfb::Decoder::createDecoder(e, nullptr), nullptr) << e;
    }
}

TEST(EncodingRegistry, NumbersOutsideTheTableAreRefused) {
    EXPECT_EQ(thrownText([] { rfb::Encoder::registerEncoder(300, rfb::RawEncoder::create); }),
              "Encoder::registerEncoder: encoding out of range");
    // Changing the registry with a number outside the table throws, while asking supported() about
    // one just gives false.
    EXPECT_EQ(thrownText([] { rfb::Encoder::unregisterEncoder(256); }),
              "Encoder::unregisterEncoder: encoding out of range");
    EXPECT_EQ(thrownText([] { rfb::Decoder::registerDecoder(300, rfb::RawDecoder::create); }),
              "Decoder::registerDecoder: encoding out of range");
    EXPECT_FALSE(rfb::Encoder::supported(300));
}

TEST(EncodingRegistry, ALaterInitObjectRegistersNothing) {
    // Slot 0 is emptied first because a second registration would otherwise go unnoticed: if the
    // new init objects registered anything, raw would be back.
    rfb::Encoder::unregisterEncoder(0);
    rfb::Decoder::unregisterDecoder(0);
    {
        rfb::EncoderInit again;
        rfb::DecoderInit againToo;
        EXPECT_FALSE(rfb::Encoder::supported(0));
        EXPECT_FALSE(rfb::Decoder::supported(0));
    }
    // Raw has to be put back by hand, as the registry outlives this test and others in the process
    // depend on it.
    rfb::Encoder::registerEncoder(0, rfb::RawEncoder::create);
    rfb::Decoder::registerDecoder(0, rfb::RawDecoder::create);
    EXPECT_TRUE(rfb::Encoder::supported(0));
}

TEST(EncodingRegistry, ReplacingAFactoryIsReported) {
    testing::internal::CaptureStderr();
    // Replacing is allowed and only reported. Registering the same factory again triggers the
    // message and leaves the registry as it was for other tests.
    rfb::Encoder::registerEncoder(0, rfb::RawEncoder::create);
    rfb::Decoder::registerDecoder(0, rfb::RawDecoder::create);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Replacing existing encoder for encoding raw (0)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Replacing existing decoder for encoding raw (0)\n"), std::string::npos) << err;
}

}  // namespace
