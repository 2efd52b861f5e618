// The device-name helper over the platform's names: one device each way, at most 64 bytes of
// UTF-8 never cut inside a character, and no device when the system names none.
#include <gtest/gtest.h>

#include <cstring>

#include "av/audio/AudioDevicesInfo.h"
#include "platform/audio/SyntheticAudio.h"
#include "support/RecordingFrameLog.h"

namespace {

// One row of the table: the name the synthetic microphone carries and the exact text the helper
// must hand out for it.
struct NameCase {
    std::string name;
    std::string handedOut;
};

class DeviceNames : public ::testing::TestWithParam<NameCase> {};

// The microphone gets the name as it stands and the speaker gets it behind "Out ", so the two
// directions can't be mistaken for each other.
TEST_P(DeviceNames, TheFirst64BytesOfTheName) {
    platform::ManualAudioClock clock;
    platform::SyntheticAudioSettings s;
    s.inputName = GetParam().name;
    s.outputName = "Out " + GetParam().name;
    platform::SyntheticAudioDevice device(s, clock);
    WAudio::CAudioDevicesInfo info(&device);
    char name[256];
    // The fill leaves no zero byte in the buffer, so the comparisons below hold only if the helper
    // writes the terminator itself.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(0, info.GetAudioCapDevicesName(0, name));
    EXPECT_EQ(GetParam().handedOut, std::string(name));
    EXPECT_LE(std::strlen(name), WAudio::CAudioDevicesInfo::kMaxNameBytes);
    // An empty name counts as no device. The speaker's name still has "Out " in front, so its
    // count stays 1 in that row too.
    EXPECT_EQ(GetParam().name.empty() ? 0 : 1, info.GetAudioCapDevicesCount());
    EXPECT_EQ(1, info.GetAudioPlayDevicesCount());
    EXPECT_EQ(0, info.GetAudioPlayDevicesName(0, name));
    // Only the prefix is compared: its four extra bytes move the cut, so handedOut does not fit
    // the speaker's name.
    EXPECT_EQ(0, std::strncmp(name, "Out ", 4));
}

const std::string k64(64, 'a');
// "é" is two bytes: 31 of them and "ab" make 64; one more would end inside a character.
const std::string kAccents = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\xC3\xA9";
    return s;
}();

// In the fourth row "a" and 31 accents make 63 bytes; a 32nd accent would end at byte 65, so the
// result stops at 63. In the last row 32 accents fill the 64 exactly.
INSTANTIATE_TEST_SUITE_P(Table, DeviceNames,
                         ::testing::Values(NameCase{"Built-in Audio Analog Stereo",
                                                    "Built-in Audio Analog Stereo"},
                                           NameCase{k64 + "bcd", k64}, NameCase{"", ""},
                                           NameCase{"a" + kAccents, "a" + kAccents.substr(0, 62)},
                                           NameCase{kAccents, kAccents.substr(0, 64)}));

TEST(DeviceNamesLog, EachNameIsLogged) {
    kvtest::RecordingLog log;
    platform::ManualAudioClock clock;
    platform::SyntheticAudioDevice device(platform::SyntheticAudioSettings{}, clock);
    WAudio::CAudioDevicesInfo info(&device);
    char name[256];
    info.GetAudioCapDevicesName(0, name);
    info.GetAudioPlayDevicesName(0, name);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(" GetAudioCapDevicesName   Name: Synthetic Microphone\n", lines[0]);
    EXPECT_EQ(" GetAudioPlayDevicesName   Name: Synthetic Speaker\n", lines[1]);
}

TEST(DeviceNamesLog, WithoutASoundBackendThereIsNoDevice) {
    platform::selectAudioBackend("no-such-backend");
    WAudio::CAudioDevicesInfo info;
    // Starts non-empty, so the empty string expected below shows that the call cleared the buffer.
    char name[256] = "x";
    EXPECT_EQ(0, info.GetAudioCapDevicesCount());
    EXPECT_EQ(0, info.GetAudioPlayDevicesName(0, name));
    EXPECT_EQ(std::string(), name);
    platform::selectAudioBackend("");
}

}  // namespace
