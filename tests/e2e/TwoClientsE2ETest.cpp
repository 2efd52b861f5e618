// Two real programs in one meeting of the loopback service, each on a display, a sink and a
// microphone of its own, with a synthetic camera of its own pattern: A signs in and starts the
// meeting, B joins it by its number. What one does must reach the other through the whole
// chain: camera, encoder, session, server, decoder, tile; microphone to speaker; chat; stroke
// to board; desktop to share view; upload to the library list; and leaving. Everything is
// read from what the other shows (screenshots, kept under build/screenshots/e2e/), what it
// plays (its sink), and the service's record.
//
// The short form (join, video both ways, chat, leave) and the whole meeting are two entries of
// the test list.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "CameraPicture.h"
#include "E2eRig.h"
#include "E2eWaits.h"
#include "WindowPlaces.h"
#include "support/MonitorRecording.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::CameraPicture;
using e2e::Desk;
using e2e::Pixels;
using e2e::Point;
using e2e::Rect;
using e2e::Window;

using e2e::describe;
using e2e::inside;
using e2e::isBoardWindow;
using e2e::isMainWindow;
using e2e::isMeetingWindow;
using e2e::isShareBar;
using e2e::isShareChooser;
using e2e::isSidePanel;
using e2e::isWelcome;
using e2e::readCamera;
using e2e::readUntil;
using namespace e2e::places;

// Each program's microphone is a sine source of the sound server at a frequency of its own.
constexpr int kToneA = 440, kToneB = 660;
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The part `area` of `all`.
Pixels part(const Pixels& all, const Rect& area) {
    Pixels p;
    if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 || area.x + area.width > all.width ||
        area.y + area.height > all.height)
        return p;
    p.width = area.width;
    p.height = area.height;
    for (int y = area.y; y < area.y + area.height; ++y)
        p.rgb.insert(p.rgb.end(), all.at(area.x, y), all.at(area.x, y) + size_t(area.width) * 3);
    return p;
}

// The pen's black, told from the grey of the buttons that lie over a shown board.
constexpr int kInk = 64;

bool white(const unsigned char* p) {
    return p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
}

// A whiteboard page in `area`: the white rectangle found from the middle of the left edge.
Rect pageIn(const Pixels& area) {
    int left = 0;
    const int middle = area.height / 2;
    while (left < area.width && !white(area.at(left, middle))) ++left;
    if (left + 8 >= area.width) return {};
    int top = middle;
    while (top > 0 && white(area.at(left + 4, top - 1))) --top;
    int right = left;
    while (right + 1 < area.width && white(area.at(right + 1, top + 2))) ++right;
    int bottom = middle;
    while (bottom + 1 < area.height && white(area.at(left + 4, bottom + 1))) ++bottom;
    return {left, top, right - left + 1, bottom - top + 1};
}

std::string box(const Rect& r) {
    std::ostringstream out;
    out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return out.str();
}

std::string sha256(const std::string& path) {
    const std::string sum = path + ".sha256";
    kvtest::runToEnd({kvtest::findProgram("sha256sum"), path}, sum);
    std::ifstream in(sum);
    std::string digest;
    in >> digest;
    return digest;
}

class TwoClientsE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = e2e::missingProgram();
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
        setenv("PULSE_COOKIE", dir_.file("pulse-cookie").c_str(), 1);
        pulse_ = std::make_unique<kvtest::PrivatePulseAudio>(
            [&](const std::string& s) { return e2e::pactl(s, {"info"}, dir_.file("pactl.out")); });
        if (!pulse_->ready()) GTEST_SKIP() << pulse_->why();
        // Each program plays into a null sink of its own and hears a tone of its own: a sine
        // played into a second null sink, whose monitor delivers as a sound card's input does,
        // a period at a time (the server's sine source hands its tone over two seconds at once,
        // whatever latency the stream asks for).
        for (const auto& [desk, hz] : {std::pair<std::string, int>{"a", kToneA}, {"b", kToneB}}) {
            for (const std::string& sink : {desk + "-out", desk + "-mic"})
                ASSERT_TRUE(e2e::pactl(pulse_->server(),
                                       {"load-module", "module-null-sink", "sink_name=" + sink},
                                       dir_.file("pactl.out")));
            ASSERT_TRUE(e2e::pactl(
                pulse_->server(),
                {"load-module", "module-sine", "sink=" + desk + "-mic", "frequency=" + std::to_string(hz)},
                dir_.file("pactl.out")));
        }
        e2e::shareEnvironment(dir_.path(), pulse_->server());
        // The screenshots of the two tests go by names of their own: "short-a-…", "whole-b-…".
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string run = test == "WholeMeeting" ? "whole" : "short";
        a_ = std::make_unique<Desk>(run + "-a", dir_.path(), environmentOf("a", 0));
        b_ = std::make_unique<Desk>(run + "-b", dir_.path(), environmentOf("b", 1));
        if (!a_->why().empty()) GTEST_SKIP() << a_->why();
        if (!b_->why().empty()) GTEST_SKIP() << b_->why();
        service_ = std::make_unique<e2e::Service>(dir_.path());
        const std::string failed = e2e::startTwo(*service_, *a_, *b_, {"--guests", "0"});
        ASSERT_EQ(failed, "");
        welcomeA_ = a_->waitWindow(isWelcome);
        welcomeB_ = b_->waitWindow(isWelcome);
        ASSERT_FALSE(welcomeA_.id.empty()) << "no welcome window on A\n" << log();
        ASSERT_FALSE(welcomeB_.id.empty()) << "no welcome window on B\n" << log();
    }

    void TearDown() override {
        a_.reset();
        b_.reset();
        service_.reset();
    }

    static std::vector<std::string> environmentOf(const std::string& desk, int pattern) {
        return {"KORVANI_CAMERA=synthetic:" + std::to_string(pattern), "PULSE_SINK=" + desk + "-out",
                "PULSE_SOURCE=" + desk + "-mic.monitor"};
    }

    std::string log() const {
        return (service_ ? service_->log() : std::string()) + "--- A:\n" +
               (a_ ? a_->output().substr(0, 3000) : "") + "--- B:\n" +
               (b_ ? b_->output().substr(0, 3000) : "");
    }

    // --- steps ----------------------------------------------------------------------------

    // A signs in and starts a meeting; B joins it by its number, from the welcome window or,
    // signed in, from its main window. Both meeting windows come up, with the cameras on.
    void startAndJoin(bool bSignedIn) {
        if (mainA_.id.empty()) {
            mainA_ = e2e::signIn(*a_, welcomeA_, "anna@korvani.test", "anna-pw");
            ASSERT_FALSE(mainA_.id.empty())
                << "A is not signed in: " << a_->screenshot("signin-failed") << "\n"
                << log();
        }
        a_->click(at(mainA_, kHomeTab).x, at(mainA_, kHomeTab).y);
        ASSERT_TRUE(e2e::waitShown(*a_, e2e::tabIcon(mainA_, kHomeTab), e2e::chosenTab))
            << "A's home page did not come: " << a_->screenshot("no-home");
        a_->click(at(mainA_, kStartMeeting).x, at(mainA_, kStartMeeting).y);
        meetingA_ = a_->waitWindow(isMeetingWindow, 30s);
        ASSERT_FALSE(meetingA_.id.empty())
            << "no meeting window on A: " << a_->screenshot("no-meeting") << "\n"
            << log();
        meeting_ = meetingNumber();
        ASSERT_NE(meeting_, 0) << "the service has no record of A's meeting";

        Window join = welcomeB_;
        if (bSignedIn) {
            b_->click(at(mainB_, kHomeTab).x, at(mainB_, kHomeTab).y);
            ASSERT_TRUE(e2e::waitShown(*b_, e2e::tabIcon(mainB_, kHomeTab), e2e::chosenTab))
                << "B's home page did not come: " << b_->screenshot("no-home");
            b_->click(at(mainB_, kJoinMeeting).x, at(mainB_, kJoinMeeting).y);
            join = b_->waitWindow(isWelcome, 10s);
            ASSERT_FALSE(join.id.empty()) << "no join dialog on B: " << b_->screenshot("no-join");
        }
        e2e::joinByNumber(*b_, join, meeting_, "Ben", [&] { b_->screenshot("join-page"); });
        meetingB_ = b_->waitWindow(isMeetingWindow, 30s);
        ASSERT_FALSE(meetingB_.id.empty())
            << "no meeting window on B: " << b_->screenshot("no-meeting") << "\n"
            << log();

        // The cameras start off; each user turns its own on once the meeting window has set up
        // its devices, and clicks again when the first click came before the meeting took
        // clicks (nothing of its own picture shows).
        for (auto& [desk, meeting, pattern] :
             {std::tuple<Desk*, Window*, int>{a_.get(), &meetingA_, 0}, {b_.get(), &meetingB_, 1}}) {
            Desk* const user = desk;
            EXPECT_TRUE(kvtest::waitFor([&] { return contains(user->logs(), "initLocalDevice camera true"); },
                                        15s, 200ms))
                << user->name() << "'s meeting window set up no camera";
            bool shown = false;
            for (int click = 0; click < 2 && !shown; ++click) {
                press(*desk, at(*meeting, kCamera));
                desk->park();
                shown =
                    kvtest::waitFor([&] { return showsOwnPicture(*desk, *meeting, pattern); }, 15s, 500ms);
            }
            ASSERT_TRUE(shown) << desk->name()
                               << " shows nothing of its own camera: " << desk->screenshot("no-own-picture");
        }
    }

    // The own picture of `desk`: on the stage while nobody else's is, else in the strip below.
    bool showsOwnPicture(Desk& desk, const Window& meeting, int pattern) {
        for (const Rect& area : {stageOf(meeting), stripOf(meeting)})
            if (readCamera(desk.grab(area)).pattern == pattern) return true;
        return false;
    }

    // The meeting number A is in: the last room the meeting server let A into.
    int meetingNumber() {
        int number = 0;
        kvtest::waitFor(
            [&] {
                for (const std::string& line : service_->journal("meeting"))
                    if (kvtest::jsonNumber(line, "id", -1) == 30012 && contains(line, "LoginRoomId"))
                        number = int(
                            std::strtol(line.c_str() + line.find("LoginRoomId val=\\\"") + 18, nullptr, 10));
                return number != 0;
            },
            5s, 100ms);
        return number;
    }

    void press(Desk& desk, Point p) { desk.click(p.x, p.y); }

    // How many times the meeting server let someone into a room.
    int roomLogins() {
        int n = 0;
        for (const std::string& line : service_->journal("meeting"))
            n += kvtest::jsonNumber(line, "id", -1) == 30012 && contains(line, "LoginRoomId");
        return n;
    }

    // The chat panel's receiver list, open below its box: a window of its own over the panel.
    static bool isReceiverList(const Window& w, const Window& chat) {
        return w.id != chat.id && w.frame.x >= chat.frame.x && w.frame.x < chat.frame.x + chat.frame.width &&
               w.frame.width < chat.frame.width && w.frame.height < 200;
    }

    // The other's tile on `desk`: its pattern and a counter that moves between two shots.
    void expectMovingPicture(Desk& desk, const Window& meeting, int pattern, const std::string& name) {
        CameraPicture first, second;
        std::string shot1, shot2;
        const bool moving = kvtest::waitFor(
            [&] {
                shot1 = desk.screenshot(name + "-1");
                first = readCamera(desk.pixels(shot1, stageOf(meeting)));
                if (first.pattern != pattern || first.number < 0) return false;
                // A later frame: the picture's counter moves on.
                kvtest::waitFor([&] { return readCamera(desk.grab(stageOf(meeting))).number > first.number; },
                                5s, 100ms);
                shot2 = desk.screenshot(name + "-2");
                second = readCamera(desk.pixels(shot2, stageOf(meeting)));
                return second.pattern == pattern && second.number > first.number;
            },
            30s, 100ms);
        EXPECT_TRUE(moving) << "no moving picture of pattern " << pattern << " on " << desk.name() << ": "
                            << describe(first) << " then " << describe(second) << " (" << shot1 << ", "
                            << shot2 << ")";
    }

    // The participants panel of `desk` lists both users.
    void expectBothListed(Desk& desk, const Window& meeting, int peopleButton) {
        press(desk, toolbar(meeting, peopleButton));
        const Window people = desk.waitWindow(isSidePanel, 5s);
        ASSERT_FALSE(people.id.empty())
            << "no participants panel on " << desk.name() << ": " << desk.screenshot("no-participants");
        desk.park();
        std::string listed, shot;
        kvtest::waitFor(
            [&] {
                shot = desk.screenshot("participants");
                listed = desk.readText(shot, inside(people, kRowNameX, kRowTop, 200, 90));
                return contains(listed, "Anna") && contains(listed, "Ben");
            },
            10s, 500ms);
        EXPECT_TRUE(contains(listed, "Anna") && contains(listed, "Ben"))
            << desk.name() << "'s participants read: " << listed << " (" << shot << ")";
        press(desk, toolbar(meeting, peopleButton));
        ASSERT_TRUE(desk.waitGone(isSidePanel, 5s));
    }

    // A chat panel open on `desk`, a line typed and sent; the panel.
    Window say(Desk& desk, const Window& meeting, int chatButton, const std::string& line, bool toTheOther) {
        press(desk, toolbar(meeting, chatButton));
        const Window chat = desk.waitWindow(isSidePanel, 5s);
        if (chat.id.empty()) return chat;
        if (toTheOther) {
            // The receiver list: everyone first, then the other participant. The keys go to the
            // list once it shows; the input is clicked once it closed (a click while it is open
            // only closes it).
            press(desk, at(chat, kChatReceiver));
            if (desk.waitWindow([&](const Window& w) { return isReceiverList(w, chat); }, 5s).id.empty()) {
                ADD_FAILURE() << desk.name()
                              << "'s receiver list did not open: " << desk.screenshot("no-receivers");
                return {};
            }
            desk.key("Down");
            desk.key("Return");
            if (!desk.waitGone([&](const Window& w) { return isReceiverList(w, chat); }, 5s)) {
                ADD_FAILURE() << desk.name()
                              << "'s receiver list stayed open: " << desk.screenshot("receivers-open");
                return {};
            }
        }
        press(desk, at(chat, kChatInput));
        desk.type(line);
        desk.key("Return");
        desk.park();
        return chat;
    }

    // The transcript of the chat panel `chat` on `desk` comes to hold `line`.
    std::string transcriptWith(Desk& desk, const Window& chat, const std::string& line,
                               const std::string& name, const std::string& also = {}) {
        return readUntil(desk, inside(chat, 0, 35, 300, 235), line, name, also);
    }

    // The chat: A to everyone, B to A alone.
    void expectChat() {
        const Window chatA = say(*a_, meetingA_, kHostChat, "Hello from Anna", false);
        ASSERT_FALSE(chatA.id.empty()) << "no chat panel on A";
        press(*b_, toolbar(meetingB_, kGuestChat));
        const Window chatB = b_->waitWindow(isSidePanel, 5s);
        ASSERT_FALSE(chatB.id.empty()) << "no chat panel on B";
        b_->park();
        const std::string seenByB = transcriptWith(*b_, chatB, "Hello from Anna", "chat-everyone");
        EXPECT_TRUE(contains(seenByB, "Hello from Anna")) << "B's transcript: " << seenByB;
        press(*b_, toolbar(meetingB_, kGuestChat));
        ASSERT_TRUE(b_->waitGone(isSidePanel, 5s));

        say(*b_, meetingB_, kGuestChat, "Just for Anna", true);
        const std::string seenByA =
            transcriptWith(*a_, chatA, "Just for Anna", "chat-private", "said to You");
        EXPECT_TRUE(contains(seenByA, "Just for Anna")) << "A's transcript: " << seenByA;
        EXPECT_TRUE(contains(seenByA, "said to You")) << "the line is not marked as A's alone: " << seenByA;
        // The room passed the private line to A's session alone.
        int sessions = 0;
        for (const std::string& l : service_->journal("meeting"))
            sessions += kvtest::jsonField(l, "event") == "sent" && kvtest::jsonNumber(l, "id", -1) == 6612 &&
                        contains(l, "Just for Anna");
        EXPECT_EQ(sessions, 1) << "the private line went to " << sessions << " sessions";
        for (auto& [desk, meeting, button] :
             {std::tuple<Desk*, Window*, int>{a_.get(), &meetingA_, kHostChat},
              {b_.get(), &meetingB_, kGuestChat}}) {
            if (desk->waitWindow(isSidePanel, 0s).id.empty()) continue;
            press(*desk, toolbar(*meeting, button));
            EXPECT_TRUE(desk->waitGone(isSidePanel, 5s));
        }
    }

    // B leaves: A's panel and video area drop B. Then A ends the meeting.
    void expectLeaving(bool bSignedIn) {
        press(*b_, at(meetingB_, kClose));
        const std::string asking =
            readUntil(*b_, inside(meetingB_, 250, 190, 400, 200), "leave the meeting", "leave-question");
        EXPECT_TRUE(contains(asking, "leave the meeting")) << "B's question read: " << asking;
        b_->key("Return");
        EXPECT_TRUE(b_->waitGone(isMeetingWindow, 10s)) << "B's meeting window stayed after leaving";
        const Window back = b_->waitWindow(bSignedIn ? isMainWindow : isWelcome, 10s);
        EXPECT_FALSE(back.id.empty())
            << "B did not come back to where it came from: " << b_->screenshot("after-leave");

        // A: nobody's tile but A's own, nobody listed but A.
        std::string shot;
        CameraPicture left;
        const bool gone = kvtest::waitFor(
            [&] {
                shot = a_->screenshot("after-b-left");
                left = readCamera(a_->pixels(shot, stageOf(meetingA_)));
                return left.pattern != 1;
            },
            10s, 500ms);
        EXPECT_TRUE(gone) << "A still shows B's picture: " << describe(left) << " (" << shot << ")";
        press(*a_, toolbar(meetingA_, kHostPeople));
        const Window people = a_->waitWindow(isSidePanel, 5s);
        ASSERT_FALSE(people.id.empty()) << "no participants panel on A";
        a_->park();
        std::string listed;
        kvtest::waitFor(
            [&] {
                shot = a_->screenshot("participants-after-b-left");
                listed = a_->readText(shot, inside(people, kRowNameX, kRowTop, 200, 90));
                return !contains(listed, "Ben");
            },
            10s, 500ms);
        EXPECT_FALSE(contains(listed, "Ben"))
            << "A's participants still list B: " << listed << " (" << shot << ")";
        EXPECT_TRUE(contains(listed, "Anna")) << "A's participants read: " << listed;
        press(*a_, toolbar(meetingA_, kHostPeople));
        EXPECT_TRUE(a_->waitGone(isSidePanel, 5s));
    }

    // The host ends the meeting: its own window closes; a participant still in it is told.
    void endMeeting(bool bInIt) {
        press(*a_, at(meetingA_, kClose));
        const std::string asking =
            readUntil(*a_, inside(meetingA_, 250, 190, 400, 200), "end this meeting", "end-question");
        EXPECT_TRUE(contains(asking, "end this meeting")) << "A's question read: " << asking;
        a_->key("Return");
        EXPECT_TRUE(a_->waitGone(isMeetingWindow, 10s))
            << "A's meeting window stayed after ending the meeting";
        EXPECT_FALSE(a_->waitWindow(isMainWindow, 10s).id.empty())
            << "A's main window did not come back: " << a_->screenshot("after-end");
        if (!bInIt) return;
        const std::string told =
            readUntil(*b_, inside(meetingB_, 250, 190, 400, 200), "ended", "meeting-ended");
        EXPECT_TRUE(contains(told, "ended")) << "B was not told that the meeting ended: " << told;
        b_->key("Return");
        EXPECT_TRUE(b_->waitGone(isMeetingWindow, 10s))
            << "B's meeting window stayed after the meeting ended";
    }

    // Voice both ways: B's sink carries A's tone and A's carries B's.
    void expectVoice() {
        for (const auto& [hearer, sink, tone] :
             {std::tuple<Desk*, std::string, int>{b_.get(), "b-out", kToneA}, {a_.get(), "a-out", kToneB}}) {
            e2e::Heard heard;
            const bool ok = kvtest::waitFor(
                [&, &sink = sink, &tone = tone] {
                    heard = e2e::listen(pulse_->server(), sink, 1500ms, dir_.path());
                    return heard.levelDb() > -40 && std::abs(heard.dominantHz() - tone) <= tone * 0.05;
                },
                20s, 100ms);
            EXPECT_TRUE(ok) << hearer->name() << " hears " << heard.levelDb() << " dB at "
                            << heard.dominantHz() << " Hz, not the other's " << tone << " Hz";
        }
    }

    // The microphone icon of the participants panel's row `row` on `desk`: how many of its
    // pixels are the open microphone's green and how many the muted one's red.
    std::pair<int, int> microphoneIcon(Desk& desk, const Window& people, int row, const std::string& name) {
        const std::string shot = desk.screenshot(name);
        const Pixels icon =
            desk.pixels(shot, inside(people, kRowMicX, kRowTop + row * kRowHeight + 10, 24, 24));
        int green = 0, red = 0;
        for (int y = 0; y < icon.height; ++y)
            for (int x = 0; x < icon.width; ++x) {
                const unsigned char* p = icon.at(x, y);
                green += p[1] > 120 && p[1] > p[0] + 50 && p[1] > p[2] + 30;
                red += p[0] > 150 && p[0] > p[1] + 60 && p[0] > p[2] + 60;
            }
        return {green, red};
    }

    // A mutes the microphone, then turns the camera off: B's row shows A muted, B's sink
    // falls to silence, A's picture on B stops. Both come back on after.
    void expectMuting() {
        press(*b_, toolbar(meetingB_, kGuestPeople));
        const Window people = b_->waitWindow(isSidePanel, 5s);
        ASSERT_FALSE(people.id.empty()) << "no participants panel on B";
        b_->park();
        // B's own row first, then the host's.
        const auto before = microphoneIcon(*b_, people, 1, "row-a-speaking");
        EXPECT_GT(before.first, 10) << "A's microphone is not shown open on B";

        press(*a_, at(meetingA_, kMicrophone));
        a_->park();
        std::pair<int, int> after;
        EXPECT_TRUE(kvtest::waitFor(
            [&] {
                after = microphoneIcon(*b_, people, 1, "row-a-muted");
                return after.first < before.first / 4 && after.second > 5;
            },
            10s, 300ms))
            << "B's row of A: " << after.first << " green and " << after.second << " red pixels";
        e2e::Heard heard;
        EXPECT_TRUE(kvtest::waitFor(
            [&] {
                heard = e2e::listen(pulse_->server(), "b-out", 1000ms, dir_.path());
                return heard.levelDb() < -60;
            },
            10s, 100ms))
            << "B still hears " << heard.levelDb() << " dB at " << heard.dominantHz() << " Hz after A muted";
        press(*b_, toolbar(meetingB_, kGuestPeople));
        EXPECT_TRUE(b_->waitGone(isSidePanel, 5s));

        press(*a_, at(meetingA_, kCamera));
        a_->park();
        // A's picture goes from B's stage; what may stay of it does not move.
        CameraPicture first, second;
        std::string shot;
        EXPECT_TRUE(kvtest::waitFor(
            [&] {
                shot = b_->screenshot("camera-a-off");
                first = readCamera(b_->pixels(shot, stageOf(meetingB_)));
                // Proves the picture stands still: a moving one shows a later counter by then.
                std::this_thread::sleep_for(700ms);
                second = readCamera(b_->grab(stageOf(meetingB_)));
                return first.pattern != 0 || (second.pattern == 0 && second.number == first.number);
            },
            10s, 300ms))
            << "A's picture still moves on B: " << describe(first) << " then " << describe(second) << " ("
            << shot << ")";

        // Back on: the microphone applies to speak (the room grants the host at once), the
        // camera opens.
        press(*a_, at(meetingA_, kMicrophone));
        press(*a_, at(meetingA_, kCamera));
        a_->park();
        expectMovingPicture(*b_, meetingB_, 0, "camera-a-on");
    }

    // A opens a board and draws a line; B's board shows it where A's shows it.
    void expectStroke() {
        press(*a_, toolbar(meetingA_, kHostShare));
        const Window chooser = a_->waitWindow(isShareChooser, 5s);
        ASSERT_FALSE(chooser.id.empty()) << "no share chooser on A";
        press(*a_, at(chooser, kShareBoard));
        const Window board = a_->waitWindow(isBoardWindow, 10s);
        ASSERT_FALSE(board.id.empty()) << "no whiteboard window on A: " << a_->screenshot("no-board");
        a_->park();
        const Rect boardArea = inside(board, 0, 30, board.frame.width, board.frame.height - 30);
        Rect pageA;
        kvtest::waitFor(
            [&] {
                pageA = pageIn(a_->grab(boardArea));
                return pageA.width > 200;
            },
            10s, 100ms);
        ASSERT_GT(pageA.width, 200) << "no page on A's board: " << a_->screenshot("board-empty");

        // B shows the board in place of the videos.
        Rect pageB;
        std::string shotB;
        ASSERT_TRUE(kvtest::waitFor(
            [&] {
                shotB = b_->screenshot("board-shown");
                pageB = pageIn(b_->pixels(shotB, stageOf(meetingB_)));
                return pageB.width > 200;
            },
            15s, 500ms))
            << "B shows no board: " << shotB;

        std::vector<Point> line;
        for (int i = 0; i <= 20; ++i)
            line.push_back({boardArea.x + pageA.x + 120 + 14 * i, boardArea.y + pageA.y + 100 + 7 * i});
        a_->drag(line);
        a_->park();
        // The stroke as A's board shows it once it no longer grows.
        std::string shotA;
        Rect strokeA;
        kvtest::waitFor(
            [&] {
                const Rect before = strokeA;
                shotA = a_->screenshot("board-stroke");
                strokeA = part(a_->pixels(shotA, boardArea), pageA).darkBox(kInk);
                return strokeA.width > 100 && box(strokeA) == box(before);
            },
            10s, 200ms);
        ASSERT_GT(strokeA.width, 100) << "no stroke on A's board: " << box(strokeA) << " (" << shotA << ")";
        Rect strokeB;
        const bool same = kvtest::waitFor(
            [&] {
                shotB = b_->screenshot("board-stroke");
                const Pixels stage = b_->pixels(shotB, stageOf(meetingB_));
                pageB = pageIn(stage);
                strokeB = part(stage, pageB).darkBox(kInk);
                return std::abs(strokeB.x - strokeA.x) <= 2 && std::abs(strokeB.y - strokeA.y) <= 2 &&
                       std::abs(strokeB.width - strokeA.width) <= 2 &&
                       std::abs(strokeB.height - strokeA.height) <= 2;
            },
            10s, 500ms);
        EXPECT_TRUE(same) << "the stroke on A's page " << box(strokeA) << ", on B's " << box(strokeB) << " ("
                          << shotA << ", " << shotB << ")";

        stopSharing("board");
    }

    // The share bar's stop: A's meeting window comes back.
    void stopSharing(const std::string& what) {
        const Window bar = a_->waitWindow(isShareBar, 5s);
        ASSERT_FALSE(bar.id.empty()) << "no share bar on A";
        press(*a_, at(bar, kStopShare));
        meetingA_ = a_->waitWindow(isMeetingWindow, 10s);
        ASSERT_FALSE(meetingA_.id.empty()) << "A's meeting window did not come back after the " << what
                                           << ": " << a_->screenshot("after-" + what);
        a_->park();
    }

    // A shares its screen (a known picture on its root window); B's share view shows it.
    void expectSharedScreen() {
        press(*a_, toolbar(meetingA_, kHostShare));
        const Window chooser = a_->waitWindow(isShareChooser, 5s);
        ASSERT_FALSE(chooser.id.empty()) << "no share chooser on A";
        press(*a_, at(chooser, kShareScreen));
        ASSERT_FALSE(a_->waitWindow(isShareBar, 10s).id.empty())
            << "A shares nothing: " << a_->screenshot("no-share");
        a_->park();

        // What A's display shows and what B's share view shows, both brought to one small size.
        const Rect small{0, 0, 160, 90};
        double difference = 255;
        std::string shotA, shotB;
        Rect view;
        const bool shown = kvtest::waitFor(
            [&] {
                shotA = a_->screenshot("screen-shared");
                shotB = b_->screenshot("screen-seen");
                // Below the view's bar (whose screen, full screen), on the view's black.
                const Rect all = stageOf(meetingB_);
                const Rect stage{all.x, all.y + kShareViewBar, all.width, all.height - kShareViewBar};
                view = pictureIn(b_->pixels(shotB, stage));
                if (view.width < 320) return false;
                const Pixels seen =
                    b_->pixels(shotB, {stage.x + view.x, stage.y + view.y, view.width, view.height}, small);
                difference = seen.meanDifference(a_->pixels(shotA, {0, 0, 1600, 900}, small));
                return difference < 20;
            },
            20s, 1s);
        EXPECT_TRUE(shown) << "B's share view " << box(view) << " differs from A's screen by " << difference
                           << " on average (" << shotA << ", " << shotB << ")";
        stopSharing("screen share");
    }

    // Before the meeting: B looks at its documents; A uploads one; both lists show it, and the
    // library holds the same bytes.
    void expectDocument() {
        mainA_ = e2e::signIn(*a_, welcomeA_, "anna@korvani.test", "anna-pw");
        ASSERT_FALSE(mainA_.id.empty()) << "A is not signed in: " << a_->screenshot("signin-failed") << "\n"
                                        << log();
        mainB_ = e2e::signIn(*b_, welcomeB_, "ben@korvani.test", "ben-pw");
        ASSERT_FALSE(mainB_.id.empty()) << "B is not signed in: " << b_->screenshot("signin-failed") << "\n"
                                        << log();
        press(*b_, at(mainB_, kDocumentsTab));
        press(*a_, at(mainA_, kDocumentsTab));

        const std::string file = a_->home() + "/agenda.txt";
        {
            std::ofstream out(file, std::ios::binary);
            for (int i = 0; i < 4000; ++i) out << "Item " << i << ": what the two of us talk about today.\n";
        }
        press(*a_, at(mainA_, kUpload));
        // The file dialog: the one window besides the main window.
        const Window dialog = a_->waitWindow(
            [&](const Window& w) { return w.id != mainA_.id && w.frame.width > 300 && w.frame.height > 200; },
            10s);
        ASSERT_FALSE(dialog.id.empty()) << "no file dialog on A: " << a_->screenshot("no-upload-dialog");
        ASSERT_TRUE(e2e::waitFocus(*a_, dialog, dir_.file("focus.out")))
            << "the file dialog does not take the keys: " << a_->screenshot("upload-dialog-unfocused");
        e2e::waitSteady(*a_, dialog.frame);
        a_->screenshot("upload-dialog");
        // The file dialog: the folder first, then the name in it, each once the dialog shows
        // what came before it (keys reach it in order; what is typed early goes into a dialog
        // still drawing the last step).
        a_->type(a_->home() + "/");
        e2e::waitSteady(*a_, dialog.frame);
        a_->key("Return");
        e2e::waitSteady(*a_, dialog.frame);
        a_->type("agenda.txt");
        e2e::waitSteady(*a_, dialog.frame);
        a_->key("Return");

        for (Desk* desk : {a_.get(), b_.get()}) {
            const Window& main = desk == a_.get() ? mainA_ : mainB_;
            std::string listed, shot;
            kvtest::waitFor(
                [&] {
                    shot = desk->screenshot("documents");
                    listed = desk->readText(shot, inside(main, 40, 130, 300, 70));
                    return contains(listed, "agenda");
                },
                20s, 1s);
            EXPECT_TRUE(contains(listed, "agenda"))
                << desk->name() << "'s documents read: " << listed << " (" << shot << ")";
        }
        std::string stored;
        if (fs::exists(service_->stateDir() + "/files"))
            for (const auto& entry : fs::recursive_directory_iterator(service_->stateDir() + "/files"))
                if (entry.path().filename() == "agenda.txt") stored = entry.path();
        ASSERT_FALSE(stored.empty()) << "the library holds no agenda.txt";
        EXPECT_EQ(sha256(stored), sha256(file)) << "the library's copy differs from A's file";
    }

    // B leaves, comes back, and is in the meeting when A ends it.
    void rejoin() {
        e2e::Window join;
        press(*b_, at(mainB_, kHomeTab));
        ASSERT_TRUE(e2e::waitShown(*b_, e2e::tabIcon(mainB_, kHomeTab), e2e::chosenTab))
            << "B's home page did not come: " << b_->screenshot("no-home");
        press(*b_, at(mainB_, kJoinMeeting));
        join = b_->waitWindow(isWelcome, 10s);
        ASSERT_FALSE(join.id.empty()) << "no join dialog on B: " << b_->screenshot("no-rejoin");
        const int logins = roomLogins();
        e2e::joinByNumber(*b_, join, meeting_, "Ben");
        meetingB_ = b_->waitWindow(isMeetingWindow, 30s);
        ASSERT_FALSE(meetingB_.id.empty())
            << "B could not come back: " << b_->screenshot("no-rejoin-meeting");
        // B is in the room again before A ends the meeting: the meeting server let it in.
        ASSERT_TRUE(kvtest::waitFor([&] { return roomLogins() > logins; }, 20s, 200ms))
            << "the meeting server has no new login of B";
    }

    // Both programs end at SIGTERM with status 0, and (built with a sanitizer) report nothing.
    void expectCleanEnds() {
        for (Desk* desk : {a_.get(), b_.get()}) {
            ASSERT_TRUE(desk->running()) << desk->name() << " ended with the meeting";
            const int status = desk->stop();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << desk->name() << " ended with " << status;
            const std::string output = desk->output();
            for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
                const size_t at = output.find(report);
                EXPECT_EQ(at, std::string::npos) << desk->name() << ":\n"
                                                 << output.substr(at == std::string::npos ? 0 : at, 4000);
            }
        }
    }

    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PrivatePulseAudio> pulse_;
    std::unique_ptr<e2e::Service> service_;
    std::unique_ptr<Desk> a_, b_;
    Window welcomeA_, welcomeB_, mainA_, mainB_, meetingA_, meetingB_;
    int meeting_ = 0;
};

TEST_F(TwoClientsE2ETest, JoinSeeEachOtherChatAndLeave) {
    ASSERT_NO_FATAL_FAILURE(startAndJoin(false));
    ASSERT_NO_FATAL_FAILURE(expectBothListed(*a_, meetingA_, kHostPeople));
    ASSERT_NO_FATAL_FAILURE(expectBothListed(*b_, meetingB_, kGuestPeople));
    expectMovingPicture(*a_, meetingA_, 1, "a-sees-b");
    expectMovingPicture(*b_, meetingB_, 0, "b-sees-a");
    ASSERT_NO_FATAL_FAILURE(expectChat());
    ASSERT_NO_FATAL_FAILURE(expectLeaving(false));
    ASSERT_NO_FATAL_FAILURE(endMeeting(false));
    expectCleanEnds();
}

}  // namespace

// Every part of a meeting between the two.
TEST_F(TwoClientsE2ETest, WholeMeeting) {
    const std::string picture = dir_.file("root.png");
    ASSERT_EQ(kvtest::runToEnd({kvtest::findProgram("convert"),
                                "-size",
                                "1600x900",
                                "xc:navy",
                                "-fill",
                                "orange",
                                "-draw",
                                "rectangle 0,0 800,450",
                                "-fill",
                                "green",
                                "-draw",
                                "rectangle 800,450 1600,900",
                                "-fill",
                                "white",
                                "-draw",
                                "circle 800,450 800,700",
                                "-fill",
                                "red",
                                "-draw",
                                "rectangle 100,600 400,850",
                                "-fill",
                                "yellow",
                                "-draw",
                                "rectangle 1200,100 1500,300",
                                picture}),
              0);
    ASSERT_TRUE(a_->setRootPicture(picture)) << "A's root window shows no picture";

    ASSERT_NO_FATAL_FAILURE(expectDocument());
    ASSERT_NO_FATAL_FAILURE(startAndJoin(true));
    ASSERT_NO_FATAL_FAILURE(expectBothListed(*a_, meetingA_, kHostPeople));
    ASSERT_NO_FATAL_FAILURE(expectBothListed(*b_, meetingB_, kGuestPeople));
    expectMovingPicture(*a_, meetingA_, 1, "a-sees-b");
    expectMovingPicture(*b_, meetingB_, 0, "b-sees-a");
    expectVoice();
    ASSERT_NO_FATAL_FAILURE(expectMuting());
    ASSERT_NO_FATAL_FAILURE(expectChat());
    ASSERT_NO_FATAL_FAILURE(expectStroke());
    ASSERT_NO_FATAL_FAILURE(expectSharedScreen());
    ASSERT_NO_FATAL_FAILURE(expectLeaving(true));
    ASSERT_NO_FATAL_FAILURE(rejoin());
    ASSERT_NO_FATAL_FAILURE(endMeeting(true));
    expectCleanEnds();
}
