// The key remapper's mapping text and the "RemapKeys" parameter that installs it.
#include "appshare/rfb/params/KeyRemapper.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<rdr::U32, rdr::U32>>;

void expectMapped(const rfb::KeyRemapper& r, const Pairs& pairs) {
    for (const auto& p : pairs) EXPECT_EQ(r.remapKey(p.first), p.second) << std::hex << p.first;
}

TEST(KeyRemapper, MappingTexts) {
    kvtest::RecordingLogger log;
    log.listen("KeyRemapper", 0);
    rfb::KeyRemapper r;
    expectMapped(r, {{0xff52, 0xff52}});

    r.setMapping("0xff52<>0xff54,0x61->0x62");
    expectMapped(r, {{0xff52, 0xff54}, {0xff54, 0xff52}, {0x61, 0x62}, {0x62, 0x62}});

    r.setMapping("0x1=>0x2");
    expectMapped(r, {{0x1, 0x2}, {0x2, 0x2}, {0xff52, 0xff52}});  // the old mapping is gone
    EXPECT_TRUE(log.has("KeyRemapper: warning: unknown operation =>, assuming ->"));

    // A bad item is skipped; a field never runs on into the next item; a later mapping wins.
    r.setMapping("junk,0x10-,>0x20,0x30->0x31,0x30->0x32");
    expectMapped(r, {{0x10, 0x10}, {0x30, 0x32}});
    EXPECT_TRUE(log.has("KeyRemapper: warning: bad mapping junk"));
    EXPECT_TRUE(log.has("KeyRemapper: warning: bad mapping 0x10-"));
}

TEST(KeyRemapper, KeyMapParameterInstallsIntoTheDefaultInstance) {
    EXPECT_EQ(rfb::KeyRemapper::defInstance.remapKey(0x61), 0x61u);
    EXPECT_STREQ(rfb::params::remapKeys.getName(), "RemapKeys");
    rfb::Configuration conf("Keys");
    rfb::KeyMapParameter keys("RemapKeys", "keys", "", &conf);
    EXPECT_TRUE(conf.set("RemapKeys=0x61->0x41"));
    EXPECT_EQ(rfb::KeyRemapper::defInstance.remapKey(0x61), 0x41u);
    // Installed even when the parameter is frozen; the parameter keeps its text.
    keys.setImmutable();
    EXPECT_TRUE(keys.setParam("0x62->0x42"));
    EXPECT_EQ(rfb::KeyRemapper::defInstance.remapKey(0x62), 0x42u);
    char* text = keys.getValueStr();
    EXPECT_STREQ(text, "0x61->0x41");
    delete[] text;
    rfb::KeyRemapper::defInstance.setMapping("");
}

}  // namespace
