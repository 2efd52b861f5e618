// A newcomer's first meeting, as `make run` gives it: the loopback service with its guest, the
// real program on a display and a sound server of the test's own, driven through its windows.
// Joined by the standing meeting's number from the welcome window, and started from the main
// window after signing in with one of the service's accounts; in both the guest is seen, heard
// and answers in the chat, and leaving brings the program back to where it came from. The
// signed-in host also opens a board, and the guest draws on it. A third joins and has the
// service's servers restart under the meeting, once keeping the room's state and once losing
// it. Every screen is in English.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "E2eRig.h"
#include "E2eWaits.h"

namespace {

using namespace std::chrono_literals;
using e2e::Rect;
using e2e::Rig;
using e2e::Window;

using e2e::inside;
using e2e::isBoardWindow;
using e2e::isMainWindow;
using e2e::isMeetingWindow;
using e2e::isShareBar;
using e2e::isShareChooser;
using e2e::isSidePanel;
using e2e::isWelcome;

// Where a person clicks, relative to the window.
constexpr int kStartMeetingX = 101, kStartMeetingY = 237;
// The meeting window's toolbar buttons, from its bottom centre (the host presents, so the
// share button is among them); its close button.
constexpr int kChatFromCentre = -74, kPeopleFromCentre = -16, kShareFromCentre = 28, kToolbarFromBottom = 27;
constexpr int kCloseX = 16, kCloseY = 17;
// The share chooser's whiteboard entry; the share bar's stop button.
constexpr int kBoardEntryX = 78, kBoardEntryY = 45, kStopShareX = 173, kStopShareY = 20;
// The guest's stroke on a new board: the service's colour 0x2060E0 (red in the low byte).
constexpr int kStrokeRed = 0xE0, kStrokeGreen = 0x60, kStrokeBlue = 0x20;

constexpr auto kGuestSeen = 30s;
// A reconnection's first try comes at once, the next one 5 s later: the servers are back by then.
constexpr auto kReconnected = 20s;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The toast: a window of the program no higher than a line of text.
bool isToast(const Window& w) {
    return w.frame.height > 0 && w.frame.height < 60 && w.frame.width < 700;
}
// The program's message box.
bool isMessageBox(const Window& w) {
    return e2e::sizedAs(w, 360, 200);
}

class MeetingE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!rig_.why().empty()) GTEST_SKIP() << rig_.why();
        ASSERT_TRUE(rig_.startService()) << rig_.log();
        ASSERT_TRUE(rig_.startClient());
        welcome_ = rig_.waitWindow(isWelcome);
        ASSERT_FALSE(welcome_.id.empty()) << "no welcome window\n" << rig_.log();
    }

    // The program runs in English (the configuration's default language): no screen it showed
    // holds Chinese text.
    void TearDown() override {
        for (const std::string& shot : rig_.shots()) {
            const std::vector<std::string> words = rig_.chineseText(shot);
            std::string said;
            for (const std::string& w : words) said += "\n  " + w;
            EXPECT_TRUE(words.empty()) << "Chinese text in " << shot << ":" << said;
        }
    }

    // In the meeting window: the guest's moving picture, its name among the participants,
    // its voice at the sink, its answer in the chat, and what the window says of the user's
    // own missing camera and present microphone. `name` is the prefix for the screenshots.
    void expectGuestMeeting(const std::string& name, const std::chrono::steady_clock::time_point& asked) {
        meeting_ = rig_.waitWindow(isMeetingWindow, kGuestSeen);
        const Window& meeting = meeting_;
        ASSERT_FALSE(meeting.id.empty()) << "no meeting window\n" << rig_.log();

        // The guest's tile fills the stage between the title bar and the toolbar: its picture
        // moves and is no flat colour (an empty stage is one grey).
        const Rect tile = e2e::guestTile(meeting);
        bool moving = false;
        std::string first, second;
        while (!moving && std::chrono::steady_clock::now() - asked < kGuestSeen) {
            first = rig_.screenshot(name + "-guest-1");
            const e2e::Pixels a = rig_.pixels(first, tile);
            // The guest's next frames change the tile.
            e2e::waitChange(rig_.desk(), tile, a, 3s);
            second = rig_.screenshot(name + "-guest-2");
            const e2e::Pixels b = rig_.pixels(second, tile);
            moving = a.changedShare(b) > 0.01 && a.isPicture() && b.isPicture();
        }
        ASSERT_TRUE(moving) << "the guest's picture did not move within 30 s: " << first << " " << second
                            << "\n"
                            << rig_.log();
        const std::string title = rig_.readText(second, inside(meeting, 60, 4, 220, 28));
        EXPECT_TRUE(contains(title, "Meeting ID")) << "the title read: " << title;

        // The guest speaks in turns with pauses: three seconds hold some of its speech.
        EXPECT_GT(rig_.soundLevel(3s), -40.0) << "the guest's voice did not reach the sink";

        // With no camera on this machine the camera button is off; the sound server's
        // microphone keeps the microphone button on.
        const std::string logs = rig_.clientLogs();
        EXPECT_TRUE(contains(logs, "initLocalDevice camera false"))
            << "the camera button is not off without a camera";
        EXPECT_TRUE(contains(logs, "initLocalDevice camera") && !contains(logs, "microphones 0"))
            << "the microphone button is off with a sound server";

        const int centre = centreX(), toolbar = toolbarY();

        rig_.click(centre + kPeopleFromCentre, toolbar);
        const Window people = rig_.waitWindow(isSidePanel, 5s);
        ASSERT_FALSE(people.id.empty()) << "the participants panel did not open";
        std::string peopleShot;
        // The names column of the first rows, right of the avatars (the title, the icons and an
        // avatar's edge confuse the reader).
        const std::string listed =
            readUntil(name + "-participants", inside(people, 40, 40, 200, 90), "Guest", peopleShot);
        EXPECT_TRUE(contains(listed, "Guest"))
            << "participants read: " << listed << " (" << peopleShot << ")";
        rig_.click(centre + kPeopleFromCentre, toolbar);
        ASSERT_TRUE(kvtest::waitFor([&] { return rig_.waitWindow(isSidePanel, 0s).id.empty(); }, 5s, 100ms));

        rig_.click(centre + kChatFromCentre, toolbar);
        const Window chat = rig_.waitWindow(isSidePanel, 5s);
        ASSERT_FALSE(chat.id.empty()) << "the chat panel did not open";
        rig_.click(chat.frame.x + 150, chat.frame.y + 410);
        rig_.type("Hello guest");
        rig_.key("Return");
        std::string chatShot;
        const std::string transcript =
            readUntil(name + "-chat", inside(chat, 0, 0, 300, 380), "Guest here", chatShot);
        EXPECT_TRUE(contains(transcript, "Hello guest"))
            << "transcript read: " << transcript << " (" << chatShot << ")";
        EXPECT_TRUE(contains(transcript, "Guest here"))
            << "transcript read: " << transcript << " (" << chatShot << ")";
        EXPECT_GE(rig_.received("room", 6512), 1) << "the chat line did not reach the room";
        rig_.click(centre + kChatFromCentre, toolbar);
        ASSERT_TRUE(kvtest::waitFor([&] { return rig_.waitWindow(isSidePanel, 0s).id.empty(); }, 5s, 100ms));
    }

    // A new board from the share button: the guest's stroke comes on it; the share ends again.
    void expectGuestStrokeOnANewBoard(const std::string& name) {
        rig_.click(centreX() + kShareFromCentre, toolbarY());
        const Window chooser = rig_.waitWindow(isShareChooser, 5s);
        ASSERT_FALSE(chooser.id.empty()) << "the share chooser did not open";
        rig_.click(chooser.frame.x + kBoardEntryX, chooser.frame.y + kBoardEntryY);
        const Window board = rig_.waitWindow(isBoardWindow, 10s);
        ASSERT_FALSE(board.id.empty()) << "no whiteboard window: " << rig_.screenshot(name + "-no-board");
        int stroke = 0;
        std::string shot;
        kvtest::waitFor(
            [&] {
                shot = rig_.screenshot(name + "-board");
                stroke = rig_.pixels(shot, inside(board, 60, 40, 840, 560))
                             .near(kStrokeRed, kStrokeGreen, kStrokeBlue, 40);
                return stroke > 100;
            },
            10s, 500ms);
        EXPECT_GT(stroke, 100) << "no stroke of the guest's on the board: " << shot;

        const Window bar = rig_.waitWindow(isShareBar, 5s);
        ASSERT_FALSE(bar.id.empty()) << "no share bar";
        rig_.click(bar.frame.x + kStopShareX, bar.frame.y + kStopShareY);
        meeting_ = rig_.waitWindow(isMeetingWindow, 10s);
        ASSERT_FALSE(meeting_.id.empty()) << "the meeting window did not come back after the share: "
                                          << rig_.screenshot(name + "-after-board");
    }

    // Leaving from the meeting window.
    void expectCleanLeave(const std::string& name) {
        const Window& meeting = meeting_;
        // Leaving: the window's close button and the question's default answer.
        rig_.click(meeting.frame.x + kCloseX, meeting.frame.y + kCloseY);
        const Window box = rig_.waitWindow(e2e::isQuestionBox, 10s);
        ASSERT_FALSE(box.id.empty()) << "no question after the close button: "
                                     << rig_.screenshot(name + "-no-question");
        e2e::waitSteady(rig_.desk(), box.frame);
        const std::string question = rig_.screenshot(name + "-leave-question");
        const std::string asking = rig_.readText(question, inside(meeting, 250, 190, 400, 200));
        EXPECT_TRUE(contains(asking, "end this meeting"))
            << "the question read: " << asking << " (" << question << ")";
        rig_.key("Return");
        ASSERT_TRUE(
            kvtest::waitFor([&] { return rig_.waitWindow(isMeetingWindow, 0s).id.empty(); }, 10s, 200ms))
            << "the meeting window stayed after leaving";
        EXPECT_TRUE(kvtest::waitFor([&] { return rig_.received("room", 6505) >= 1; }, 5s, 100ms))
            << "the room heard no leave";
    }

    // The program is still there after the meeting and ends at SIGTERM with status 0.
    void expectCleanEnd() {
        ASSERT_TRUE(rig_.clientRunning()) << "the program ended with the meeting";
        const int status = rig_.stopClient();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    // The guest's picture moves: screenshots (kept as `name`-1 and `name`-2) one after the other
    // until the tile shows a picture that differs from the last picture before it, for at most
    // `limit`.
    bool guestPictureMoves(const std::string& name, std::chrono::milliseconds limit) {
        const Rect tile = e2e::guestTile(meeting_);
        e2e::Pixels before = rig_.pixels(rig_.screenshot(name + "-1"), tile);
        return kvtest::waitFor(
            [&] {
                const e2e::Pixels now = rig_.pixels(rig_.screenshot(name + "-2"), tile);
                if (before.isPicture() && now.isPicture() && before.changedShare(now) > 0.01) return true;
                if (!before.isPicture()) before = now;
                return false;
            },
            limit, 0ms);
    }

    // What `area` reads once it holds `text`, or its last reading after 10 s; `shot` is the
    // screenshot (named `name`) it was read from.
    std::string readUntil(const std::string& name, const Rect& area, const std::string& text,
                          std::string& shot) {
        std::string read;
        kvtest::waitFor(
            [&] {
                shot = rig_.screenshot(name);
                read = rig_.readText(shot, area);
                return contains(read, text);
            },
            10s, 500ms);
        return read;
    }

    int centreX() const { return meeting_.frame.x + meeting_.frame.width / 2; }
    int toolbarY() const { return meeting_.frame.y + meeting_.frame.height - kToolbarFromBottom; }

    Rig rig_;
    Window welcome_;
    Window meeting_;
};

TEST_F(MeetingE2ETest, JoinsTheStandingMeetingByNumberAndMeetsTheGuest) {
    const auto asked =
        rig_.joinByNumber(welcome_, rig_.meetingNumber(), "Tester", [&] { rig_.screenshot("join-page"); });

    ASSERT_NO_FATAL_FAILURE(expectGuestMeeting("join", asked));
    ASSERT_NO_FATAL_FAILURE(expectCleanLeave("join"));
    const Window back = rig_.waitWindow(isWelcome, 10s);
    const std::string shot = rig_.screenshot("join-after");
    EXPECT_FALSE(back.id.empty()) << "the welcome window did not come back: " << shot;
    expectCleanEnd();
}

TEST_F(MeetingE2ETest, SignsInStartsAMeetingMeetsTheGuestAndSeesItsStrokeOnANewBoard) {
    const Window main = e2e::signIn(rig_.desk(), welcome_, "anna@korvani.test", "anna-pw");
    ASSERT_FALSE(main.id.empty()) << "no main window after signing in: " << rig_.screenshot("signin-failed")
                                  << "\n"
                                  << rig_.log();
    ASSERT_TRUE(e2e::waitShown(rig_.desk(), e2e::tabIcon(main, e2e::places::kHomeTab), e2e::chosenTab))
        << "the main window shows no home page: " << rig_.screenshot("signin-no-home");
    e2e::waitSteady(rig_.desk(), main.frame);
    rig_.screenshot("signin-main");
    const auto asked = std::chrono::steady_clock::now();
    rig_.click(main.frame.x + kStartMeetingX, main.frame.y + kStartMeetingY);

    ASSERT_NO_FATAL_FAILURE(expectGuestMeeting("start", asked));
    ASSERT_NO_FATAL_FAILURE(expectGuestStrokeOnANewBoard("start"));
    ASSERT_NO_FATAL_FAILURE(expectCleanLeave("start"));
    const Window back = rig_.waitWindow(isMainWindow, 10s);
    const std::string shot = rig_.screenshot("start-after");
    EXPECT_FALSE(back.id.empty()) << "the main window did not come back: " << shot;
    expectCleanEnd();
}

// The service's session servers restart in place under the meeting, twice. Keeping the room's
// state, the program shows that it reconnects, then that the connection is back, and the
// guest's picture and voice go on. Losing it, the program says once that reconnecting failed,
// the guest's picture and voice stopped behind the box, and OK returns to the welcome window.
TEST_F(MeetingE2ETest, ReconnectsWhenTheRoomKeepsItsStateAndEndsTheMeetingOnceWhenItIsLost) {
    rig_.joinByNumber(welcome_, rig_.meetingNumber(), "Tester");
    meeting_ = rig_.waitWindow(isMeetingWindow, kGuestSeen);
    ASSERT_FALSE(meeting_.id.empty()) << "no meeting window\n" << rig_.log();
    // The window shows while it joins; under the thread sanitizer on a loaded machine the join
    // alone can take longer than the guest's picture is given.
    ASSERT_TRUE(
        kvtest::waitFor([&] { return contains(rig_.clientLogs(), "MeetingUI::stopLoading"); }, 90s, 200ms))
        << "the meeting window kept its loading screen: " << rig_.screenshot("reconnect-still-joining")
        << "\n"
        << rig_.log();
    ASSERT_TRUE(guestPictureMoves("reconnect-joined", kGuestSeen)) << "the guest's picture did not move\n"
                                                                   << rig_.log();
    // Where the loading screen writes what it waits for.
    const Rect loadingText = inside(meeting_, 200, 350, 500, 100);

    ASSERT_TRUE(rig_.restartServers(false));
    const std::string waiting =
        e2e::readUntil(rig_.desk(), loadingText, "Reconnecting", "reconnect-kept-waiting", {}, kReconnected);
    EXPECT_TRUE(contains(waiting, "Reconnecting")) << "the loading screen read: " << waiting;
    const Window toast = rig_.waitWindow(isToast, kReconnected);
    const std::string back = rig_.screenshot("reconnect-kept-back");
    ASSERT_FALSE(toast.id.empty()) << "no toast after the reconnection: " << back << "\n" << rig_.log();
    const Rect around = {toast.frame.x - 10, toast.frame.y - 5, toast.frame.width + 20,
                         toast.frame.height + 10};
    const std::string told = rig_.readText(back, around);
    EXPECT_TRUE(contains(told, "connection is back")) << "the toast read: " << told << " (" << back << ")";
    EXPECT_TRUE(guestPictureMoves("reconnect-kept-guest", 10s)) << "the guest's picture did not go on";
    // The guest speaks in turns with pauses: three seconds hold some of its speech.
    EXPECT_GT(rig_.soundLevel(3s), -40.0) << "the guest's voice did not go on";

    ASSERT_TRUE(rig_.restartServers(true));
    const Window box = rig_.waitWindow(isMessageBox, kReconnected);
    const std::string failed = rig_.screenshot("reconnect-lost-box");
    ASSERT_FALSE(box.id.empty()) << "no box after the failed reconnection: " << failed << "\n" << rig_.log();
    const std::string said = rig_.readText(failed, box.frame);
    EXPECT_TRUE(contains(said, "failed")) << "the box read: " << said << " (" << failed << ")";
    // Its pauses last 1.2 s: three seconds of silence say the guest's voice stopped, and the
    // picture is the same at their end.
    const double level = rig_.soundLevel(3s);
    const std::string later = rig_.screenshot("reconnect-lost-still");
    EXPECT_LT(level, -60.0) << "the guest's voice went on behind the box";
    const Rect tile = e2e::guestTile(meeting_);
    EXPECT_LT(rig_.pixels(failed, tile).changedShare(rig_.pixels(later, tile)), 0.001)
        << "the guest's picture went on behind the box: " << failed << " " << later;
    rig_.focus(box);
    rig_.key("Return");
    EXPECT_TRUE(rig_.desk().waitGone(isMeetingWindow, 10s)) << "the meeting window stayed after OK";
    const Window welcome = rig_.waitWindow(isWelcome, 10s);
    const std::string after = rig_.screenshot("reconnect-lost-after");
    EXPECT_FALSE(welcome.id.empty()) << "the welcome window did not come back: " << after;
    EXPECT_TRUE(rig_.waitWindow(isMessageBox, 0ms).id.empty()) << "a second box came: " << after;
    // Each loss shown once and answered once.
    const std::string logs = rig_.clientLogs();
    EXPECT_EQ(count(logs, "MeetingProcess::slot_meetingReconnectRequest"), 2u);
    EXPECT_EQ(count(logs, "MeetingProcess::slot_meetingReconnectResponse"), 2u);
    expectCleanEnd();
}

}  // namespace
