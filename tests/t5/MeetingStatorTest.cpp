// The device meeting state: its transitions as a table, the device infos it hands out, and
// the two slots that take an audio device list (the pushed one only from the controlled
// device).
#include "t5/MeetingStator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "t5/T5TestSupport.h"

namespace {

constexpr uint64_t kA = 100000001;
constexpr uint64_t kB = 100000002;

class MeetingStatorTest : public ::testing::Test {
protected:
    void SetUp() override { stator->clear(); }
    void TearDown() override { stator->clear(); }

    static T5::T5DeviceInfo info(uint64_t id, int volume) {
        T5::T5DeviceInfo i;
        i.t5id = id;
        i.volume = volume;
        i.audioinput = 1;
        i.audiooutput = 1;
        return i;
    }
    static T5::T5DeviceInfoList list(int in, int out) {
        T5::T5DeviceInfoList l;
        l.sound = {0, 1};
        l.microphone = {0, 2, 3};
        l.audioinput = in;
        l.audiooutput = out;
        return l;
    }

    MeetingStator* stator = MeetingStator::instance();
    t5test::FakeShell shell;
};

struct Step {
    char op;  // c control, m meeting, t clearT5, x clear
    uint64_t id;
};
struct TransitionCase {
    const char* what;
    std::vector<Step> steps;
    int t5id;
    bool control;
    bool meeting;
};

TEST_F(MeetingStatorTest, Transitions) {
    const TransitionCase cases[] = {
        {"control", {{'c', kA}}, int(kA), true, false},
        {"control, meeting", {{'c', kA}, {'m', kA}}, int(kA), true, true},
        {"the same control keeps the meeting", {{'c', kA}, {'m', kA}, {'c', kA}}, int(kA), true, true},
        {"another control leaves it", {{'c', kA}, {'m', kA}, {'c', kB}}, int(kB), true, false},
        {"meeting of another device", {{'c', kA}, {'m', kB}}, int(kA), true, false},
        {"meeting after clearT5", {{'c', kA}, {'t', 0}, {'m', kA}}, 0, false, false},
        {"meeting without control", {{'m', kA}}, 0, false, false},
        {"clearT5 in the meeting", {{'c', kA}, {'m', kA}, {'t', 0}}, 0, false, false},
        {"clear in the meeting", {{'c', kA}, {'m', kA}, {'x', 0}}, 0, false, false},
        // Compared after widening the kept 32-bit id: high bits make another device.
        {"meeting of the id plus 2^32", {{'c', kA}, {'m', kA + (1ull << 32)}}, int(kA), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stator->clear();
        for (const Step& s : c.steps) {
            switch (s.op) {
                case 'c':
                    stator->t5Control(s.id);
                    break;
                case 'm':
                    stator->t5Meeting(s.id);
                    break;
                case 't':
                    stator->clearT5();
                    break;
                default:
                    stator->clear();
                    break;
            }
        }
        EXPECT_EQ(stator->t5id(), c.t5id);
        EXPECT_EQ(stator->isT5Control(), c.control);
        EXPECT_EQ(stator->isT5Meeting(), c.meeting);
    }
}

TEST_F(MeetingStatorTest, IsT5MeetingLogsTheAnswer) {
    stator->t5Control(kA);
    stator->t5Meeting(kA);
    t5test::DebugCapture capture;
    stator->isT5Meeting();
    EXPECT_TRUE(capture.has("MeetingStator::isT5Meeting 100000001,true"));
}

// The stored info is handed out and replaced only in a device meeting; a later info for the
// same device wins; clearing keeps infos and list.
TEST_F(MeetingStatorTest, InfosServeOnlyTheDeviceInTheMeeting) {
    stator->refreshT5Info({info(kA, 10), info(kB, 20), info(kA, 30)});
    stator->t5Control(kA);
    EXPECT_EQ(stator->t5Info().t5id, 0u);
    EXPECT_EQ(stator->t5Info().nettype, 2);  // the cleared record
    stator->setCurT5Info(info(kA, 99));
    stator->t5Meeting(kA);
    EXPECT_EQ(stator->t5Info().volume, 30);
    stator->setCurT5Info(info(kA, 40));
    EXPECT_EQ(stator->t5Info().volume, 40);
    stator->clearT5();
    stator->t5Control(kB);
    stator->t5Meeting(kB);
    EXPECT_EQ(stator->t5Info().volume, 20);
    stator->clear();
    stator->t5Control(kA);
    stator->t5Meeting(kA);
    EXPECT_EQ(stator->t5Info().volume, 40);
}

struct ListCase {
    const char* what;
    bool pushed;       // slot_syncT5DeviceList, else slot_getT5DeviceInfoList
    bool inMeeting;    // kA controlled and in the meeting
    uint64_t sender;   // the pushing device
    bool taken;        // the list is stored and announced
    bool infoChanged;  // kA's selected input and output follow the list
    int stopLoadings;
};

TEST_F(MeetingStatorTest, AudioDeviceLists) {
    const ListCase cases[] = {
        {"answer outside a meeting", false, false, 0, true, false, 1},
        {"answer in the meeting", false, true, 0, true, true, 1},
        {"push of the controlled device", true, true, kA, true, true, 0},
        {"push of another device", true, true, kB, false, false, 0},
        {"push while none is controlled", true, false, kA, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stator->clear();
        stator->refreshT5Info({info(kA, 50)});
        stator->slot_getT5DeviceInfoList(list(0, 0));  // outside a meeting: the info stays
        if (c.inMeeting) {
            stator->t5Control(kA);
            stator->t5Meeting(kA);
        }
        shell.stopLoadings = 0;
        int flushes = 0;
        const auto connection =
            QObject::connect(stator, &MeetingStator::sig_flushT5DeviceInfo, [&flushes] { ++flushes; });

        T5::T5DeviceInfoList next = list(3, 2);
        if (c.pushed)
            stator->slot_syncT5DeviceList(c.sender, next);
        else
            stator->slot_getT5DeviceInfoList(next);
        QObject::disconnect(connection);

        EXPECT_EQ(flushes, c.taken ? 1 : 0);
        EXPECT_EQ(stator->getCurT5DeviceList().audioinput, c.taken ? 3 : 0);
        EXPECT_EQ(stator->getCurT5DeviceList().microphone.size(), 3);
        EXPECT_EQ(shell.stopLoadings, c.stopLoadings);
        if (!stator->isT5Meeting()) {
            stator->t5Control(kA);
            stator->t5Meeting(kA);
        }
        EXPECT_EQ(stator->t5Info().audioinput, c.infoChanged ? 3 : 1) << "input of the stored info";
        EXPECT_EQ(stator->t5Info().audiooutput, c.infoChanged ? 2 : 1);
        EXPECT_EQ(stator->t5Info().volume, 50);
    }
}

}  // namespace
