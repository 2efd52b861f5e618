// Two real programs against the loopback service, signed in as anna (A) and ben (B), each on a
// display, a home and a runtime folder of its own: what a newcomer tries between two accounts.
// A adds B by e-mail and both lists show the other, with B's presence following B's sign-out
// and sign-in; A schedules a meeting at a chosen time that both lists show; A calls B into a
// meeting from the contacts page, B declines and then accepts; A copies the meeting's link and
// B joins through it. Read from screenshots (kept under build/screenshots/e2e/, "contacts-a-…"
// and "contacts-b-…"), the clipboard, and the journals of the contact, web and meeting
// servers. The programs start once and serve every step.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "E2eRig.h"
#include "E2eWaits.h"
#include "WindowPlaces.h"

namespace {

using namespace std::chrono_literals;
using e2e::Desk;
using e2e::inside;
using e2e::isMainWindow;
using e2e::isMeetingWindow;
using e2e::isWelcome;
using e2e::Point;
using e2e::Rect;
using e2e::sizedAs;
using e2e::Window;
using namespace e2e::places;

// The main window's tabs, its home page's Schedule and Add Contacts, the user menu and its
// Sign Out, the first row of the contacts page; the Start Meeting of a row's context menu.
constexpr Point kMeetingsTab{137, 650}, kContactsTab{212, 650}, kSchedule{249, 237}, kAddContacts{249, 384},
    kUserMenu{106, 71}, kSignOut{92, 93}, kFirstContact{82, 213}, kMenuStartMeeting{60, 18};
// The add-contacts dialog's address box and Add button.
constexpr Point kAddresses{100, 120}, kAdd{580, 281};
// The schedule dialog's invitees, subject, start date, start and end time lists, Schedule.
constexpr Point kInvitees{280, 110}, kSubject{278, 185}, kStartDate{140, 225}, kStartTime{230, 225},
    kEndDate{328, 225}, kEndTime{420, 225}, kScheduleButton{330, 414};
// The invitation dialog's Decline and Accept; the invitation panel's Copy Link and Copy
// Meeting Information; the meeting window's hang-up button and (the host's) invite button.
constexpr Point kDecline{292, 156}, kAccept{389, 156}, kCopyLink{353, 474}, kCopyInfo{494, 474},
    kHangUp{853, 615};
constexpr int kHostInvite = 78;
// Both programs run in a zone away from UTC: the service lists what the client sent, in UTC.
constexpr const char* kZone = "Europe/Berlin";

bool isBox(const Window& w) {
    return sizedAs(w, 360, 200);
}
bool isAddContacts(const Window& w) {
    return sizedAs(w, 660, 512);
}
bool isInvitation(const Window& w) {
    return sizedAs(w, 450, 196);
}
bool isInvitePanel(const Window& w) {
    return sizedAs(w, 600, 505);
}
bool isSchedule(const Window& w) {
    return sizedAs(w, 477, 441);
}
// A toast: one line of text in a small window of its own.
bool isToast(const Window& w) {
    return w.frame.height < 40 && w.frame.width > 60;
}
// A list or menu that a click opened over `owner`: a smaller window of its own whose corner
// lies on it.
bool isPopupOver(const Window& w, const Window& owner) {
    return w.id != owner.id && w.frame.x >= owner.frame.x && w.frame.x < owner.frame.x + owner.frame.width &&
           w.frame.y >= owner.frame.y && w.frame.y < owner.frame.y + owner.frame.height &&
           w.frame.width < owner.frame.width && w.frame.height < owner.frame.height;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Standard Base64 (RFC 4648) decoded; characters outside the alphabet are skipped.
std::string base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t v = alphabet.find(c);
        if (v == std::string::npos) continue;
        bits = (bits << 6) | unsigned(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(char((bits >> count) & 0xFF));
        }
    }
    return out;
}

// The local date `days` from now as the schedule dialog writes it.
std::string localDate(int days) {
    const std::time_t when = std::time(nullptr) + days * 86400;
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

class ContactsE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = e2e::missingProgram();
        if (missing.empty() && kvtest::findProgram("xclip").empty()) missing = "xclip";
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
        setenv("TZ", kZone, 1);
        tzset();
        setenv("PULSE_COOKIE", dir_.file("pulse-cookie").c_str(), 1);
        pulse_ = std::make_unique<kvtest::PrivatePulseAudio>(
            [&](const std::string& s) { return e2e::pactl(s, {"info"}, dir_.file("pactl.out")); });
        if (!pulse_->ready()) GTEST_SKIP() << pulse_->why();
        e2e::shareEnvironment(dir_.path(), pulse_->server());
        a_ = std::make_unique<Desk>("contacts-a", dir_.path(),
                                    std::vector<std::string>{"TZ=" + std::string(kZone)});
        b_ = std::make_unique<Desk>("contacts-b", dir_.path(),
                                    std::vector<std::string>{"TZ=" + std::string(kZone)});
        if (!a_->why().empty()) GTEST_SKIP() << a_->why();
        if (!b_->why().empty()) GTEST_SKIP() << b_->why();
        service_ = std::make_unique<e2e::Service>(dir_.path());
        const std::string failed = e2e::startTwo(*service_, *a_, *b_, {"--guests", "0"});
        ASSERT_EQ(failed, "");
        for (auto& [desk, account, main] :
             {std::tuple<Desk*, const char*, Window*>{a_.get(), "anna", &mainA_},
              {b_.get(), "ben", &mainB_}}) {
            const Window welcome = desk->waitWindow(isWelcome);
            ASSERT_FALSE(welcome.id.empty()) << "no welcome window on " << desk->name() << "\n" << log();
            *main = e2e::signIn(*desk, welcome, std::string(account) + "@korvani.test",
                                std::string(account) + "-pw");
            ASSERT_FALSE(main->id.empty())
                << desk->name() << " is not signed in: " << desk->screenshot("no-main") << "\n"
                << log();
        }
    }

    void TearDown() override {
        a_.reset();
        b_.reset();
        service_.reset();
        unsetenv("TZ");
        tzset();
    }

    std::string log() const {
        return (service_ ? service_->log() : std::string()) + "--- A:\n" +
               (a_ ? a_->output().substr(0, 3000) : "") + "--- B:\n" +
               (b_ ? b_->output().substr(0, 3000) : "");
    }

    static void press(Desk& desk, Point p) { desk.click(p.x, p.y); }

    // How many times `desk`'s meeting window has taken its loading screen away.
    static size_t loadingsEnded(Desk& desk) {
        const std::string logs = desk.logs();
        size_t n = 0;
        for (size_t at = logs.find("MeetingUI::stopLoading"); at != std::string::npos;
             at = logs.find("MeetingUI::stopLoading", at + 1))
            ++n;
        return n;
    }

    // Waits (bounded) until tesseract reads `part` in `area` of screenshots named `name`; what
    // it read last (without the screenshot's name, which may hold the same words).
    static std::string waitText(Desk& desk, const std::string& name, const Rect& area,
                                const std::string& part) {
        const std::string read = e2e::readUntil(desk, area, part, name, {}, 15s);
        return read.substr(0, read.rfind(" ("));
    }

    // The share of light pixels (every channel above 200) of `p`.
    static double lightShare(const e2e::Pixels& p) {
        size_t light = 0;
        for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
            light += p.rgb[i] > 200 && p.rgb[i + 1] > 200 && p.rgb[i + 2] > 200;
        return p.rgb.empty() ? 0 : double(light) * 3 / double(p.rgb.size());
    }

    // The room id of the `back`-th last entry into a room (6501), counted from 1; 0 when none.
    int enteredRoom(int back) {
        std::vector<int> rooms;
        for (const std::string& line : service_->journal("meeting")) {
            if (kvtest::jsonNumber(line, "id", -1) != 6501 || kvtest::jsonField(line, "event") != "recv")
                continue;
            const size_t at = line.find("RoomID val=\\\"");
            if (at != std::string::npos)
                rooms.push_back(int(std::strtol(line.c_str() + at + 13, nullptr, 10)));
        }
        return int(rooms.size()) >= back ? rooms[rooms.size() - size_t(back)] : 0;
    }

    // The first row of a contacts page: the contact's name and presence.
    static Rect firstRow(const Window& main) { return inside(main, 70, 180, 180, 60); }

    // A line of the contact server's journal that holds every one of `parts`.
    bool imJournalHas(std::initializer_list<std::string> parts) {
        return kvtest::waitFor(
            [&] {
                for (const std::string& line : service_->journal("im")) {
                    bool all = true;
                    for (const std::string& part : parts) all = all && contains(line, part);
                    if (all) return true;
                }
                return false;
            },
            10s, 100ms);
    }

    // A calls B from the contacts page: the context menu's Start Meeting on B's row. A's
    // meeting window and B's invitation dialog come up.
    void call() {
        press(*a_, at(mainA_, kContactsTab));
        const Point row = at(mainA_, kFirstContact);
        a_->click(row.x, row.y, 3);
        const Window menu = a_->waitWindow([](const Window& w) { return sizedAs(w, 128, 118); }, 5s);
        ASSERT_FALSE(menu.id.empty()) << a_->screenshot("no-row-menu");
        press(*a_, at(menu, kMenuStartMeeting));
        meetingA_ = a_->waitWindow(isMeetingWindow, 30s);
        ASSERT_FALSE(meetingA_.id.empty())
            << "no meeting window on A: " << a_->screenshot("no-meeting") << "\n"
            << log();
        invitation_ = b_->waitWindow(isInvitation, 20s);
        ASSERT_FALSE(invitation_.id.empty())
            << "no invitation on B: " << b_->screenshot("no-invitation") << "\n"
            << log();
    }

    // A ends its meeting (the host's hang-up and the confirmation).
    void endMeetingA() {
        press(*a_, at(meetingA_, kHangUp));
        ASSERT_FALSE(a_->waitWindow(isBox, 5s).id.empty()) << a_->screenshot("no-end-question");
        a_->key("Return");
        ASSERT_TRUE(a_->waitGone(isMeetingWindow, 15s)) << a_->screenshot("meeting-stays");
    }

    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PrivatePulseAudio> pulse_;
    std::unique_ptr<Desk> a_, b_;
    std::unique_ptr<e2e::Service> service_;
    Window mainA_, mainB_, meetingA_, invitation_;
};

TEST_F(ContactsE2ETest, ContactsPresenceSchedulesCallsAndLinks) {
    // --- A adds B by e-mail; the box says so, with its text; B's row shows B online. ---------
    press(*a_, at(mainA_, kAddContacts));
    const Window add = a_->waitWindow(isAddContacts, 10s);
    ASSERT_FALSE(add.id.empty()) << a_->screenshot("no-add-dialog");
    press(*a_, at(add, kAddresses));
    a_->type("ben@korvani.test");
    press(*a_, at(add, kAdd));
    const Window box = a_->waitWindow(isBox, 15s);
    ASSERT_FALSE(box.id.empty()) << a_->screenshot("no-result-box") << "\n" << log();
    const Rect boxBody = inside(box, 60, 50, 290, 60);
    const std::string boxText = waitText(*a_, "added-box", boxBody, "Added 1 contacts");
    EXPECT_TRUE(contains(boxText, "Added 1 contacts")) << boxText;
    // Drawn, not a black window: its body is the light box colour around dark text.
    EXPECT_GT(lightShare(a_->pixels(a_->shots().back(), inside(box, 1, 45, 358, 150))), 0.5)
        << a_->shots().back();
    EXPECT_TRUE(
        imJournalHas({"\"event\": \"contacts\"", "\"user\": 501", "\"added\": 1", "\"contacts\": [502]"}));
    a_->key("Return");
    ASSERT_TRUE(a_->waitGone(isAddContacts, 10s)) << a_->screenshot("add-dialog-stays");
    std::string row = waitText(*a_, "list-ben-online", firstRow(mainA_), "Online");
    EXPECT_TRUE(contains(row, "ben") && contains(row, "Online")) << row;

    // --- A schedules a meeting for tomorrow at 10:00 with B invited. --------------------------
    press(*a_, at(mainA_, kHomeTab));
    ASSERT_TRUE(e2e::waitShown(*a_, e2e::tabIcon(mainA_, kHomeTab), e2e::chosenTab))
        << a_->screenshot("no-home");
    press(*a_, at(mainA_, kSchedule));
    const Window schedule = a_->waitWindow(isSchedule, 10s);
    ASSERT_FALSE(schedule.id.empty()) << a_->screenshot("no-schedule");
    const auto chooseTime = [&](Point list, int halfHours) {
        // The keys go to the list once it shows; the next click waits for it to close.
        press(*a_, at(schedule, list));
        EXPECT_FALSE(a_->waitWindow([&](const Window& w) { return isPopupOver(w, schedule); }, 5s).id.empty())
            << "no time list: " << a_->screenshot("no-time-list");
        a_->key("Home");
        for (int i = 0; i < halfHours; ++i) a_->key("Down");
        a_->key("Return");
        EXPECT_TRUE(a_->waitGone([&](const Window& w) { return isPopupOver(w, schedule); }, 5s))
            << "the time list stayed: " << a_->screenshot("time-list-stays");
    };
    press(*a_, at(schedule, kInvitees));
    a_->type("ben@korvani.test;");
    press(*a_, at(schedule, kSubject));
    a_->type("Review");
    const std::string day = localDate(1);
    press(*a_, at(schedule, kStartDate));
    a_->key("ctrl+a");
    a_->type(day);
    // The end dated that day too: from 23:00 on, the dialog opens with the end on the next day,
    // and an end that is already after the start stays where it is.
    press(*a_, at(schedule, kEndDate));
    a_->key("ctrl+a");
    a_->type(day);
    chooseTime(kStartTime, 20);  // 10:00
    chooseTime(kEndTime, 0);     // 00:00 of that day: before the start
    press(*a_, at(schedule, kScheduleButton));
    const Window refusal = a_->waitWindow(isToast, 5s);
    ASSERT_FALSE(refusal.id.empty()) << a_->screenshot("no-refusal");
    const std::string said = a_->readText(a_->screenshot("schedule-end-before-start"), refusal.frame);
    EXPECT_TRUE(contains(said, "end must be later than the start")) << said;
    // The toast lies over the times until it goes.
    ASSERT_TRUE(a_->waitGone(isToast, 5s)) << a_->screenshot("refusal-stays");
    chooseTime(kStartTime, 20);  // the start chosen again: the end follows it
    const std::string times =
        a_->readText(a_->screenshot("schedule-filled"), inside(schedule, 100, 210, 361, 30));
    // The end went along to half an hour after the start (the start's own field reads badly
    // beside its calendar button; the list below shows it).
    EXPECT_TRUE(contains(times, day + " ") && contains(times, "10:30")) << times;
    press(*a_, at(schedule, kScheduleButton));
    ASSERT_TRUE(a_->waitGone(isSchedule, 15s)) << a_->screenshot("schedule-stays") << "\n" << log();
    press(*a_, at(mainA_, kMeetingsTab));
    const Rect list = inside(mainA_, 0, 140, 352, 300);
    const std::string listedA = waitText(*a_, "meetings-scheduled", list, "10:00:00 AM - 10:30:00 AM");
    EXPECT_TRUE(contains(listedA, "Review") && contains(listedA, "10:00:00 AM - 10:30:00 AM")) << listedA;

    // --- B signs out: offline on A; B signs in again: online, and B's lists show A and the
    // meeting at the same time. -----------------------------------------------------------------
    press(*a_, at(mainA_, kContactsTab));
    press(*b_, at(mainB_, kUserMenu));
    ASSERT_FALSE(b_->waitWindow([&](const Window& w) { return isPopupOver(w, mainB_); }, 5s).id.empty())
        << "no user menu: " << b_->screenshot("no-user-menu");
    press(*b_, at(mainB_, kSignOut));
    const Window welcomeB = b_->waitWindow(isWelcome, 15s);
    ASSERT_FALSE(welcomeB.id.empty()) << b_->screenshot("not-signed-out");
    EXPECT_TRUE(imJournalHas({"\"event\": \"presence\"", "\"user\": 502", "\"ustate\": 0", "\"to\": [501]"}));
    row = waitText(*a_, "list-ben-offline", firstRow(mainA_), "Offline");
    EXPECT_TRUE(contains(row, "Offline")) << row;
    mainB_ = e2e::signIn(*b_, welcomeB, "ben@korvani.test", "ben-pw");
    ASSERT_FALSE(mainB_.id.empty()) << b_->screenshot("not-signed-in-again");
    row = waitText(*a_, "list-ben-online-again", firstRow(mainA_), "Online");
    EXPECT_TRUE(contains(row, "Online")) << row;
    EXPECT_TRUE(imJournalHas({"\"event\": \"presence\"", "\"user\": 502", "\"ustate\": 1", "\"to\": [501]"}));
    press(*b_, at(mainB_, kContactsTab));
    row = waitText(*b_, "list-anna", firstRow(mainB_), "anna");
    EXPECT_TRUE(contains(row, "anna") && contains(row, "Online")) << row;
    press(*b_, at(mainB_, kMeetingsTab));
    const std::string listedB = waitText(*b_, "meetings-invited", list, "10:00:00 AM - 10:30:00 AM");
    EXPECT_TRUE(contains(listedB, "Review") && contains(listedB, "10:00:00 AM - 10:30:00 AM")) << listedB;
    // The web service listed it to B as A sent it: the UTC texts (Berlin is an hour ahead in
    // winter, two in summer) and the meeting's link.
    bool listedAsSent = false;
    for (const std::string& line : service_->journal("web"))
        listedAsSent =
            listedAsSent || (contains(line, "answer:getRoominfo") && contains(line, "ben@korvani.test") &&
                             contains(line, "\"roomName\": \"Review\"") &&
                             (contains(line, "\"hopeStartTime\": \"" + day + " 09:00\"") ||
                              contains(line, "\"hopeStartTime\": \"" + day + " 08:00\"")) &&
                             contains(line, "\"attendURL\": \"korvani://"));
    EXPECT_TRUE(listedAsSent) << "no meeting list of ben's with the meeting as sent";

    // --- A calls B; B declines and A is told. ---------------------------------------------------
    ASSERT_NO_FATAL_FAILURE(call());
    const std::string inviter =
        b_->readText(b_->screenshot("invitation"), inside(invitation_, 90, 50, 350, 60));
    EXPECT_TRUE(contains(inviter, "Anna Berg")) << inviter;
    press(*b_, at(invitation_, kDecline));
    const Window declined = a_->waitWindow(isBox, 15s);
    ASSERT_FALSE(declined.id.empty()) << a_->screenshot("no-decline-box") << "\n" << log();
    const std::string told = waitText(*a_, "declined", inside(declined, 60, 50, 290, 60), "declined");
    EXPECT_TRUE(contains(told, "ben declined your meeting invitation")) << told;
    a_->key("Return");

    // --- A copies the meeting's link and its information; B opens the link and joins. ---------
    press(*a_, toolbar(meetingA_, kHostInvite));
    const Window panel = a_->waitWindow(isInvitePanel, 10s);
    ASSERT_FALSE(panel.id.empty()) << a_->screenshot("no-invite-panel");
    press(*a_, at(panel, kCopyLink));
    const Window copied = a_->waitWindow(isToast, 5s);
    ASSERT_FALSE(copied.id.empty()) << a_->screenshot("no-link-toast");
    EXPECT_TRUE(contains(a_->readText(a_->screenshot("link-copied"), copied.frame), "Link copied"));
    const std::string link = a_->clipboard();
    ASSERT_TRUE(a_->waitGone(isToast, 5s));
    press(*a_, at(panel, kCopyInfo));
    ASSERT_FALSE(a_->waitWindow(isToast, 5s).id.empty()) << a_->screenshot("no-info-toast");
    a_->screenshot("information-copied");
    const std::string info = a_->clipboard();
    // Four lines, each ended by CR LF: subject, number, host, link; the link the meeting's.
    const size_t number = info.find("Meeting number: ");
    ASSERT_NE(number, std::string::npos) << info;
    const std::string meeting = info.substr(number + 16, info.find("\r\n", number) - number - 16);
    EXPECT_EQ(info, "Meeting subject: New Meeting\r\nMeeting number: " + meeting + "\r\nHost: Anna Berg\r\n" +
                        "Meeting link: " + link + "\r\n");
    ASSERT_EQ(link.rfind("korvani://", 0), 0u) << link;
    const std::string payload = base64Decode(link.substr(link.rfind('/') + 1));
    EXPECT_TRUE(contains(payload, "roomNum=" + meeting + ";")) << payload;
    ASSERT_TRUE(b_->openLink(link));
    const Window joined = b_->waitWindow(isMeetingWindow, 30s);
    ASSERT_FALSE(joined.id.empty()) << "B did not join by the link: " << b_->screenshot("no-link-meeting")
                                    << "\n"
                                    << log();
    b_->screenshot("joined-by-link");
    // B entered the room A is in, under the link's name.
    EXPECT_TRUE(kvtest::waitFor(
        [&] {
            for (const std::string& line : service_->journal("meeting"))
                if (kvtest::jsonNumber(line, "id", -1) == 6501 &&
                    contains(line, "UserName val=\\\"Visitor\\\""))
                    return enteredRoom(1) == enteredRoom(2) && enteredRoom(1) != 0;
            return false;
        },
        10s, 100ms))
        << "B is not in A's room";
    endMeetingA();
    // B's meeting ends with the host's: it is told so.
    ASSERT_FALSE(b_->waitWindow(isBox, 15s).id.empty()) << b_->screenshot("no-end-notice");
    b_->key("Return");
    ASSERT_TRUE(b_->waitGone(isMeetingWindow, 15s)) << b_->screenshot("meeting-stays");

    // --- A calls again; B accepts and both are in A's meeting. --------------------------------
    ASSERT_NO_FATAL_FAILURE(call());
    b_->screenshot("invitation-again");
    const size_t loadsEnded = loadingsEnded(*b_);
    press(*b_, at(invitation_, kAccept));
    const Window meetingB = b_->waitWindow(isMeetingWindow, 30s);
    ASSERT_FALSE(meetingB.id.empty()) << b_->screenshot("no-meeting-after-accept") << "\n" << log();
    // The meeting window is shown while it joins, under a loading screen that takes the clicks.
    ASSERT_TRUE(kvtest::waitFor([&] { return loadingsEnded(*b_) > loadsEnded; }, 30s, 200ms))
        << "B's meeting window kept its loading screen: " << b_->screenshot("still-loading");
    EXPECT_TRUE(imJournalHas({"\"event\": \"relayed\"", "\"from_user\": 502", "\"msgtype\": 257"}));
    // Both in A's meeting: the last two entries are A's and B's into one room.
    EXPECT_TRUE(
        kvtest::waitFor([&] { return enteredRoom(1) != 0 && enteredRoom(1) == enteredRoom(2); }, 10s, 100ms))
        << "B is not in A's room";
    a_->screenshot("in-meeting-with-b");
    // B's participants panel lists both, under the accounts' names (tesseract reads the
    // orange names' surnames well, the first names less so).
    press(*b_, toolbar(meetingB, kGuestPeople));
    const Window people = b_->waitWindow(e2e::isSidePanel, 10s);
    ASSERT_FALSE(people.id.empty()) << b_->screenshot("no-participants");
    const std::string listed = waitText(*b_, "in-meeting-with-a", people.frame, "Participants(2)");
    EXPECT_TRUE(contains(listed, "Participants(2)") && contains(listed, "Berg(Host)") &&
                contains(listed, "Cole(Me)"))
        << listed;
}

}  // namespace
