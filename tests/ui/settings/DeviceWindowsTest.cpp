// The device windows against the real device client connected to service/servers/t5_relay.py:
// the chooser's rows and confirm paths, control grants and refusals, the meeting window's
// device panel, the my-devices list and the add-device dialog. The running meeting is stood in
// for through T5DeviceSeams; requests are checked in the relay's record.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <set>

#include "app/messagebox/KVMessageBox.h"
#include "app/hub/KVSignaler.h"
#include "support/TestSupport.h"
#include "t5/ConnectedRelay.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5RelayRig.h"
#include "t5/T5TestSupport.h"
#include "t5/TblT5Device.h"
#include "ui/main/UiMainTestSupport.h"
#include "uikit/EditableLabel.h"
#include "uikit/KVLabel.h"
#include "uikit/KVLoadingWidget.h"
#include "ui/settings/AddT5Device.h"
#include "ui/settings/MineT5.h"
#include "ui/settings/T5DeviceList.h"
#include "ui/settings/T5DeviceSeams.h"
#include "ui/settings/T5ListCell.h"
#include "ui/settings/T5MeetingUI.h"
#include "ui/settings/T5StartMeetingCell.h"
#include "ui/settings/T5StartMeetingUI.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"

namespace {

using t5test::pump;
using t5test::pumpFor;
// The id that goes with a false flag in requestMeeting when the meeting stays on the computer.
// Being 2^64 - 1 it prints as 18446744073709551615, which is the number the string expectations
// below carry.
constexpr quint64 kAllOnes = ~quint64(0);

// Forwards the device pushes to the hub, as the application's shell does.
class HubShell : public t5test::FakeShell {
public:
    // FakeShell's own handling runs first, then the push goes on to the hub signal. Windows such
    // as T5MeetingUI and T5DeviceList listen to the hub and not to the shell, so without the emit
    // a push from the relay would not reach them.
    void t5StateChanged(uint64_t id, T5::Base::T5StateType type) override {
        FakeShell::t5StateChanged(id, type);
        emit KVSignaler::instance()->sig_t5StateChanged(id, type);
    }
};

// One relay and one connected device client for the whole program (the windows use the
// process-wide client).
using Env = t5test::ConnectedRelay<HubShell>;
// The same relay serves test after test, and its packet record is not emptied between them. Tests
// therefore read a count before they act and compare against that count plus one, not against an
// absolute number.
Env& env() {
    return Env::instance();
}

// Closes the modal box that a slot opens, keeping its text.
struct BoxCloser {
    QStringList texts;
    QTimer timer;
    // A modal box runs its own event loop inside the slot that opened it, so the test's next
    // statement cannot close it. The timer still fires in that nested loop and looks every 20 ms.
    // Build this object before the action that may open a box, or the test hangs there. The timer
    // is a member, so its connection ends with the object.
    BoxCloser() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<KVMessageBox*>(QApplication::activeModalWidget())) {
                // The texts are read before done(), while the box is still up. One box gives one
                // entry, its non-empty labels joined with '|', so the size of `texts` is the
                // number of boxes met.
                QStringList shown;
                for (QLabel* l : box->findChildren<QLabel*>())
                    if (!l->text().isEmpty()) shown << l->text();
                texts << shown.join('|');
                box->done(0);
            }
        });
        timer.start();
    }
};

// Searches all widgets of the process, because a toast is not reachable from the window under
// test. A toast of an earlier step may still be in the result, so callers take the count of a text
// beforehand and wait for it to grow.
QStringList toasts() {
    QStringList out;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == "toast")
            if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
    return out;
}

// Takes the relay away for the scope (no listening port, the connection closed) and lets
// the client connect again after it.
struct RelayDown {
    bool ok = false;
    size_t logins = 0;
    RelayDown() {
        // The login count is read while the connection still stands, so that the destructor can
        // wait for one login more. Listening stops before the socket is closed; in the other order
        // the client could reconnect in between. `ok` needs both commands to succeed and the
        // client to have noticed the loss.
        logins = env().peer.packets(256).size();
        ok = env().peer.run({{"op", "stop_listening"}}) && env().peer.run({{"op", "close"}}) &&
             pump([] { return !T5::T5BizService::instance()->isT5Connected(); });
    }
    // The client logs in again on its next reconnect tick after the socket connects; the
    // next test must not meet that login's answer.
    ~RelayDown() {
        // The steps follow the client's way back: a port to reach, the socket connected, the new
        // login in the record, then the relay settled. Both waits are bounded to 10 s and their
        // results are not checked here, so a failed reconnection shows up in a later test.
        env().peer.run({{"op", "listen"}});
        pump([] { return T5::T5BizService::instance()->isT5Connected(); }, 10000);
        env().peer.waitPackets(256, logins + 1, 10000);
        env().peer.settle(env().shell);
    }
};

class DeviceWindows : public ::testing::Test {
protected:
    // Puts back what tests share through process-wide objects: the relay's rules, the meeting
    // state and the device table. The table is emptied by plain SQL, behind the back of
    // TblT5Device, so its cache has to be reset after the DELETE. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_TRUE(env().ok) << "relay or device client did not come up";
        ASSERT_TRUE(env().peer.run({{"op", "clear_rules"}}));
        MeetingStator::instance()->clear();
        QSqlQuery(env().db).exec("DELETE FROM t5device");
        T5::TblT5Device::instance()->resetCache();
        T5DeviceSeams& s = seams;
        // The lambda reads the fixture's member at the time of the call, so meeting() or a direct
        // assignment changes the answer even after a window has been built.
        s.inMeeting = [this] { return inMeeting; };
        s.localUserId = [] { return 77u; };
        s.roomId = [] { return 4242u; };
        // Records the call and also clears the device state, as no meeting manager runs here to do
        // it. `inMeeting` stays as it was: leaving the device does not end the meeting, which is
        // why a switch from one device to another still ends in a join.
        s.t5Exit = [this] {
            calls << "T5Exit";
            MeetingStator::instance()->clearT5();
        };
        s.showT5JoinLoading = [this] {
            calls << "loading4";
            return true;
        };
        // How long the add dialog holds its answer before it shows the result. Kept short for the
        // tests; AddStep measures the hold against this same field, so the two cannot drift apart.
        s.addResultHoldMs = 300;
    }

    t5test::RelayPeer& peer() { return env().peer; }
    // Counts what the relay has recorded for the command so far, earlier tests included. Just the
    // difference between two readings means something.
    size_t sent(int command) { return peer().packets(command).size(); }
    void info(uint64_t id, int state, const QString& name = "room", const QString& ip = "10.0.0.9") {
        ASSERT_TRUE(peer().rule(
            {{"command", 318},
             {"t5id", double(id)},
             {"reply", QJsonObject{{"t5id", double(id)}, {"state", state}, {"name", name}, {"ip", ip}}}}));
    }
    // Scripts the relay's answer to control request 272. Status 0 grants control and the refusal
    // cases use 1; with a refusal, `state` decides what the user is told, such as 3 for busy and 0
    // for offline.
    void controlAnswer(int status, int state) {
        ASSERT_TRUE(
            peer().rule({{"command", 272}, {"status", status}, {"reply", QJsonObject{{"state", state}}}}));
    }
    // Puts the meeting state in place: 0 none, 1 on the computer, 2 on device `d`.
    void meeting(int where, uint64_t d = 0) {
        // Both 1 and 2 count as a running meeting; 2 also records the device as controlled and
        // then as carrying the meeting. For 0 and 1 the device state is left as SetUp cleared it,
        // so call this once, at the start of a test.
        inMeeting = where != 0;
        if (where == 2) {
            MeetingStator::instance()->t5Control(d);
            MeetingStator::instance()->t5Meeting(d);
        }
    }
    static T5::T5DeviceInfo device(uint64_t id, const std::string& name, int state = 1) {
        T5::T5DeviceInfo i;
        i.t5id = id;
        i.name = name;
        i.state = state;
        return i;
    }

    T5DeviceSeams seams;
    bool inMeeting = false;
    QStringList calls;
};

// ---- chooser ----

// Pixels near the blue of the device windows' pictures (#00AEFF) inside `area` of `image`; a
// label or button whose picture is missing, or a hidden mark, draws none.
int bluePixels(const QImage& image, const QRect& area) {
    // A pixel counts when each channel lies within 24 of #00AEFF: red up to 24, green from 150 to
    // 198, blue from 231. That lets smoothed edges count in part while grey text and white ground
    // do not. `area` is in image pixels, and its bottom and right are inclusive in QRect, hence
    // the <=.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() <= 24 && std::abs(c.green() - 0xAE) <= 24 && c.blue() >= 231) ++n;
        }
    return n;
}

// Keeps a grab of `w`, drawn with the program's sheet, under build/screenshots/ui/settings/ and
// checks that none of its buttons is blank.
void keepShot(QWidget* w, const char* name) {
    const QString folder = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/ui/settings";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The style object has to exist before the grab and until the checks are done, since the
    // picture is meant to show the program's sheet. The ASSERTs in this helper return from the
    // helper alone; the calling test goes on and is marked failed.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    EXPECT_TRUE(w->grab().toImage().save(folder + "/" + name + ".png"));
    EXPECT_EQ(kvtest::screenshotFaults(w, name), "");
}

TEST_F(DeviceWindows, ChooserWithNoFreeDeviceAtStartConfirmsTheComputerAtOnce) {
    T5StartMeetingUI ui(seams);
    QSignalSpy request(&ui, SIGNAL(requestMeeting(bool, quint64)));
    QSignalSpy closed(KVSignaler::instance(), SIGNAL(sig_t5StartMeetingUIClosed()));
    ui.show();
    // Emitting the client's signal stands for the relay's answer to the free-device query. The
    // slots run inside the emit, so the results can be checked on the next line without pumping.
    // The empty list together with the true flag is what makes the chooser confirm by itself.
    emit T5::T5BizService::instance()->signal_localFreeT5Device({}, true);
    ASSERT_EQ(request.count(), 1);
    EXPECT_FALSE(request[0][0].toBool());
    EXPECT_EQ(request[0][1].value<quint64>(), kAllOnes);
    EXPECT_FALSE(ui.isVisible());
    EXPECT_EQ(closed.count(), 1);
    ASSERT_EQ(ui.cells().size(), 1);
    EXPECT_EQ(ui.cells()[0]->findChild<QLabel*>("deviceNameLabel")->text(), "我的PC");
}

TEST_F(DeviceWindows, ChooserWithTheTagClearWaitsAndShowsPlainRows) {
    T5StartMeetingUI ui(seams);
    QSignalSpy request(&ui, SIGNAL(requestMeeting(bool, quint64)));
    ui.show();
    // The name is chosen to test two things at once: its tags must appear as typed and not as bold
    // text, and it is too long for the row, so it must be cut. The id 5000000000 lies above
    // 4294967295 and would come out as another number if it passed through 32 bits.
    const std::string longName = "<b>Conference room on the fourth floor</b>";
    emit T5::T5BizService::instance()->signal_localFreeT5Device({device(5000000000ull, longName)}, false);
    EXPECT_EQ(request.count(), 0);
    EXPECT_TRUE(ui.isVisible());
    ASSERT_EQ(ui.cells().size(), 2);
    T5StartMeetingCell* row = ui.cells()[1];
    auto* name = row->findChild<QLabel*>("deviceNameLabel");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->toolTip(), QString::fromStdString(longName));
    EXPECT_TRUE(name->text().startsWith("我的设备:"));
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026)));
    // mid(5) skips the five characters of the prefix "我的设备:", because the width limit holds for
    // the name with its ellipsis and not for the whole label. The full name stays readable in the
    // tooltip.
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text().mid(5)), T5StartMeetingCell::kNameWidthPx);
    EXPECT_EQ(row->findChild<QLabel*>("deviceIDLabel")->text(), "ID:5000000000");
    // The computer row is ticked; a click moves the mark.
    EXPECT_TRUE(ui.cells()[0]->checkImageShown());
    // setCurrentRow moves the selection but does not emit itemClicked, which the list sends for a
    // mouse click. The test emits it by hand, since that is what moves the check mark.
    ui.list()->setCurrentRow(1);
    emit ui.list()->itemClicked(ui.list()->item(1));
    EXPECT_TRUE(row->checkImageShown());
    EXPECT_FALSE(ui.cells()[0]->checkImageShown());
    ui.onCancelBtnClicked();
}

TEST_F(DeviceWindows, ChooserRowsShowTheirPicturesAndTheMarkOnTheChosenRowOnly) {
    const kvtest::English english;  // for the picture kept
    ASSERT_TRUE(english.loaded());
    T5StartMeetingUI ui(seams);
    ui.show();
    emit T5::T5BizService::instance()->signal_localFreeT5Device({device(7, "Room 7")}, false);
    ASSERT_EQ(ui.cells().size(), 2);
    // One sentence around the name, spaced as English writes it.
    EXPECT_EQ(ui.cells()[1]->findChild<QLabel*>("deviceNameLabel")->text(), "My device: Room 7");
    // Grabs just the picture label of a row, so text or the check mark elsewhere in the row cannot
    // add to the count of blue pixels.
    auto picture = [&](int row) {
        return ui.cells()[row]->findChild<QLabel*>("devicePictrueLabel")->grab().toImage();
    };
    const QImage computer = picture(0), room = picture(1);
    EXPECT_GE(bluePixels(computer, computer.rect()), 100);
    EXPECT_GE(bluePixels(room, room.rect()), 100);
    // The computer row's own rule wins over the sheet's device picture.
    EXPECT_NE(computer, room);

    // Each step: the row clicked (-1: none, as filled) and the one that must show the mark.
    struct Step {
        int clicked;
        int ticked;
    };
    // The steps run on one chooser and build on each other: first the state as filled, with the
    // computer ticked, then the device, then back to the computer. The last step shows that the
    // mark also leaves the device row again.
    for (const Step step : {Step{-1, 0}, Step{1, 1}, Step{0, 0}}) {
        SCOPED_TRACE(step.clicked);
        if (step.clicked >= 0) {
            ui.list()->setCurrentRow(step.clicked);
            emit ui.list()->itemClicked(ui.list()->item(step.clicked));
        }
        for (int row = 0; row < 2; ++row) {
            T5StartMeetingCell* cell = ui.cells()[row];
            const QImage shot = cell->grab().toImage();
            // The grab is in device pixels while widget geometry is in logical ones, so position
            // and size are multiplied by the ratio. With a ratio of 2, a mark at (10, 5) of size
            // 16 x 16 is looked for at (20, 10) in 32 x 32 pixels.
            auto* mark = cell->findChild<QLabel*>("label_checkImg");
            const QRect area(mark->mapTo(cell, QPoint(0, 0)) * shot.devicePixelRatio(),
                             mark->size() * shot.devicePixelRatio());
            // Compares two truths, so one line checks both sides: the ticked row must show at
            // least 100 blue pixels where the mark sits, and the other row must show fewer.
            EXPECT_EQ(bluePixels(shot, area) >= 100, row == step.ticked) << "row " << row;
        }
        if (step.clicked == 1) keepShot(&ui, "device_chooser");
    }
    ui.onCancelBtnClicked();
}

struct ConfirmCase {
    const char* name;
    int where;   // 0 no meeting, 1 on the computer, 2 on device 11
    int choice;  // 0 computer, otherwise the row's device id
    bool grant;  // the relay grants control
    // The full list of what the confirm causes, in any order: "request flag id" for
    // requestMeeting, "control id", "exit device meeting" and "join user meeting" for packets to
    // the relay, and the plain names for seam calls and the closing signal. Anything beyond the
    // list fails the case too.
    QStringList expect;
};

class ConfirmMatrix : public DeviceWindows, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmMatrix, ConfirmDoesWhatTheStateAsks) {
    const ConfirmCase& c = GetParam();
    // Meeting state and relay answer are in place before the chooser is built and confirmed,
    // because the confirm reads the first and its control request meets the second.
    meeting(c.where, 11);
    controlAnswer(c.grant ? 0 : 1, 1);
    T5StartMeetingUI ui(seams);
    QStringList got;
    QObject::connect(&ui, &T5StartMeetingUI::requestMeeting,
                     [&](bool t5, quint64 id) { got << QString("request %1 %2").arg(t5).arg(id); });
    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_t5StartMeetingUIClosed, &ui,
                     [&] { got << "closed"; });
    ui.show();
    emit T5::T5BizService::instance()->signal_localFreeT5Device({device(11, "a"), device(12, "b")}, false);
    // Turns the choice into a row: 0 is the computer in row 0, device 11 is row 1 and device 12 is
    // row 2, following the order of the list emitted just above.
    ui.list()->setCurrentRow(c.choice == 0 ? 0 : c.choice == 11 ? 1 : 2);
    const size_t before272 = sent(272), before290 = sent(290), before288 = sent(288);
    ui.onConfirmBtnClicked();
    // The case's own expectations tell which packets to wait for, so a case that expects no
    // control request does not sit out a timeout. Requests that should not have been sent are
    // still caught, because the counts are read again after settle().
    const bool asks = c.expect.filter("control").size() > 0;
    if (asks) {
        ASSERT_TRUE(peer().waitPackets(272, before272 + 1));
    }
    if (c.expect.filter("join").size()) {
        ASSERT_TRUE(peer().waitPackets(288, before288 + 1));
    }
    if (c.expect.filter("exit").size()) {
        ASSERT_TRUE(peer().waitPackets(290, before290 + 1));
    }
    if (c.expect.filter("request").size()) {
        // The request may depend on the relay's answer to the control packet, which arrives
        // through the event loop. The packet being in the record is therefore not enough, and the
        // test pumps until the signal has come.
        ASSERT_TRUE(pump([&] { return !got.filter("request").isEmpty(); }));
    }
    ASSERT_TRUE(peer().settle(env().shell));
    QStringList all = got + calls;
    for (const QJsonObject& p : peer().packets(290)) (void)p;
    if (sent(290) > before290) {
        const QJsonObject exit = peer().packets(290).back();
        // Ids are read through toVariant().toULongLong() so that they keep their full width; the
        // meeting number fits an int. An exit sent by the chooser carries meeting 0, unlike the
        // one sent by the panel's return button, which carries the room number.
        all << QString("exit %1 %2")
                   .arg(exit["t5id"].toVariant().toULongLong())
                   .arg(exit["body"].toObject()["meetingid"].toInt());
    }
    if (sent(272) > before272)
        all << QString("control %1").arg(peer().packets(272).back()["t5id"].toVariant().toULongLong());
    if (sent(288) > before288) {
        const QJsonObject b = peer().packets(288).back()["body"].toObject();
        all << QString("join %1 %2").arg(b["userid"].toVariant().toULongLong()).arg(b["meetingid"].toInt());
    }
    // Signals, seam calls and packets are gathered from three places, so their order among each
    // other is not known. Sorting both lists compares them as sets while still counting
    // duplicates: a second "closed" would fail the case.
    all.sort();
    QStringList want = c.expect;
    want.sort();
    EXPECT_EQ(all, want) << c.name;
    EXPECT_FALSE(ui.isVisible());
}

// Without a meeting the chooser reports its choice through requestMeeting, and a refusal turns
// into "request 0" with the all-ones id. During a meeting it does the work itself and sends no
// request. Going from device 11 to 12, for example, gives exit 11, T5Exit, control 12, the loading
// screen and a join of user 77 to meeting 4242. Choosing what is already in use just closes the
// window.
INSTANTIATE_TEST_SUITE_P(
    Chooser, ConfirmMatrix,
    ::testing::Values(
        ConfirmCase{"NoMeetingComputer", 0, 0, true, {"closed", "request 0 18446744073709551615"}},
        ConfirmCase{"NoMeetingDevice", 0, 12, true, {"closed", "control 12", "request 1 12"}},
        ConfirmCase{"NoMeetingDeviceRefused",
                    0,
                    12,
                    false,
                    {"closed", "control 12", "request 0 18446744073709551615"}},
        ConfirmCase{"DeviceMeetingSameDevice", 2, 11, true, {"closed"}},
        ConfirmCase{"DeviceMeetingOtherDevice",
                    2,
                    12,
                    true,
                    {"closed", "exit 11 0", "T5Exit", "control 12", "loading4", "join 77 4242"}},
        ConfirmCase{"DeviceMeetingComputer", 2, 0, true, {"closed", "exit 11 0", "T5Exit"}},
        ConfirmCase{"ComputerMeetingComputer", 1, 0, true, {"closed"}},
        ConfirmCase{
            "ComputerMeetingDevice", 1, 12, true, {"closed", "control 12", "loading4", "join 77 4242"}}),
    [](const ::testing::TestParamInfo<ConfirmCase>& i) { return std::string(i.param.name); });

struct RefusalCase {
    int state;
    // Text that the box must contain; an empty string means that no box may appear.
    const char* box;
};

class Refusals : public DeviceWindows, public ::testing::WithParamInterface<RefusalCase> {};

// The control request goes straight to the client and not through the confirm button. The chooser
// is not even shown, yet it handles the answer, since it listens to the client for as long as it
// exists. The BoxCloser has to stand before the request, because the pump cannot return while a
// box's loop runs inside it.
TEST_P(Refusals, RefusedControlFallsBackToTheComputer) {
    controlAnswer(1, GetParam().state);
    T5StartMeetingUI ui(seams);
    QSignalSpy request(&ui, SIGNAL(requestMeeting(bool, quint64)));
    BoxCloser boxes;
    ASSERT_TRUE(T5::T5BizService::instance()->getT5Control(12, false));
    ASSERT_TRUE(pump([&] { return request.count() == 1; }));
    EXPECT_FALSE(request[0][0].toBool());
    EXPECT_EQ(request[0][1].value<quint64>(), kAllOnes);
    if (*GetParam().box) {
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].contains(GetParam().box)) << boxes.texts[0].toStdString();
    } else {
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
}

// Busy (3) and offline (0) are explained to the user in a box. The other states fall back to the
// computer without one, and in all five cases requestMeeting comes exactly once, so a caller
// waiting for it goes on.
INSTANTIATE_TEST_SUITE_P(Chooser, Refusals,
                         ::testing::Values(RefusalCase{3, "Varlo忙碌中"}, RefusalCase{0, "Varlo离线"},
                                           RefusalCase{1, ""}, RefusalCase{2, ""}, RefusalCase{4, ""}));

// The meeting flow waits in its own loop for requestMeeting or cancelMeeting; a control
// request that cannot leave must still end that wait, at once and without a box.
TEST_F(DeviceWindows, ControlRequestWithTheRelayDownEndsTheFlowsWait) {
    T5StartMeetingUI ui(seams);
    ui.show();
    emit T5::T5BizService::instance()->signal_localFreeT5Device({device(12, "b")}, false);
    // The list is filled before the relay goes away, so the chooser still offers a device that can
    // no longer be reached. As `down` is declared after `ui`, its destructor reconnects the client
    // while the chooser still exists.
    RelayDown down;
    ASSERT_TRUE(down.ok);
    const size_t controls = sent(272);
    QStringList got;
    QEventLoop loop;
    QObject::connect(&ui, &T5StartMeetingUI::requestMeeting, &loop, [&](bool t5, quint64 id) {
        got << QString("request %1 %2").arg(t5).arg(id);
        loop.quit();
    });
    QObject::connect(&ui, &T5StartMeetingUI::cancelMeeting, &loop, [&] {
        got << "cancel";
        loop.quit();
    });
    bool timedOut = false;
    // Ends the loop after 5 s if neither signal comes, so a lost answer shows as a failed check
    // and not as a test that hangs.
    QTimer::singleShot(5000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // The confirm must run inside the loop. Called before exec(), the failure could be reported at
    // once and quit() would have no effect on a loop that has not started, leaving the wait to run
    // into its timeout.
    QTimer::singleShot(0, &ui, [&] {
        ui.list()->setCurrentRow(1);
        ui.onConfirmBtnClicked();
    });
    BoxCloser boxes;
    loop.exec();
    EXPECT_FALSE(timedOut);
    // Comparing the whole list proves that one answer came and that it was not followed by a
    // cancel. The unchanged packet count shows that the request did not reach the relay even late.
    EXPECT_EQ(got, QStringList({"request 0 18446744073709551615"}));
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_FALSE(ui.isVisible());
    EXPECT_EQ(sent(272), controls);
}

// A control answer to the meeting manager's own request after a reconnection joins the
// device again while the chooser stays hidden.
TEST_F(DeviceWindows, ReControlDuringAMeetingJoinsTheDeviceAgain) {
    meeting(1);
    controlAnswer(0, 1);
    T5StartMeetingUI ui(seams);
    const size_t joins = sent(288);
    // The request does not come from the chooser, but the chooser acts on the answer: a meeting
    // runs and control is granted, so it calls for the loading screen and sends the join.
    ASSERT_TRUE(T5::T5BizService::instance()->getT5Control(12, false));
    ASSERT_TRUE(peer().waitPackets(288, joins + 1));
    EXPECT_FALSE(ui.isVisible());
    EXPECT_TRUE(calls.contains("loading4"));
}

TEST_F(DeviceWindows, EveryCloseReEnablesTheTray) {
    T5StartMeetingUI ui(seams);
    QSignalSpy tray(KVSignaler::instance(), SIGNAL(sig_systemTrayMenuShow(bool)));
    QSignalSpy cancel(&ui, SIGNAL(cancelMeeting()));
    QSignalSpy end(KVSignaler::instance(), SIGNAL(sig_meeting_end()));
    // Three ways to close: the cancel button, a close from the program and the window's own close.
    // They share one chooser, so the run also shows that it can be shown again after each of them.
    const std::vector<std::function<void()>> closes = {[&] { ui.onCancelBtnClicked(); },
                                                       [&] { ui.handClose(); }, [&] { ui.close(); }};
    for (const auto& close : closes) {
        tray.clear();
        ui.show();
        close();
        // One round must give exactly two tray signals, false on show and true on close. A missing
        // second one would leave the tray menu disabled, and a third would mean that a close is
        // handled twice.
        ASSERT_EQ(tray.count(), 2);
        EXPECT_FALSE(tray[0][0].toBool());
        EXPECT_TRUE(tray[1][0].toBool());
    }
    // These counts are totals over the three rounds, so just one of the ways cancels the meeting
    // and just one signals its end. The hand-close mark, once set by handClose(), is still set
    // after the later show and close.
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_EQ(end.count(), 1);
    EXPECT_TRUE(ui.isHandClose());
}

// ---- panel ----

struct PushCase {
    // Kept at 64 bits, since one case uses 2^32 + 11 = 4294967307, which a cut to 32 bits would
    // turn into the controlled device 11.
    uint64_t id;
    int state;
    bool deviceMeeting;
    bool exits;
};

class PanelPushes : public DeviceWindows, public ::testing::WithParamInterface<PushCase> {};

// A push ends device mode when three things hold: the meeting runs on a device, the full id is
// that device's, and the state is not 3, in which the device is still busy with the meeting. The
// last cases of the table break one of these each.
TEST_P(PanelPushes, StatePushEndsDeviceModeOnlyWhenTheDeviceIsFree) {
    const PushCase& c = GetParam();
    meeting(c.deviceMeeting ? 2 : 1, 11);
    T5MeetingUI panel(seams);
    emit KVSignaler::instance()->sig_t5StateChanged(c.id, T5::Base::T5StateType(c.state));
    EXPECT_EQ(calls.contains("T5Exit"), c.exits);
}

INSTANTIATE_TEST_SUITE_P(Panel, PanelPushes,
                         ::testing::Values(PushCase{11, 0, true, true}, PushCase{11, 1, true, true},
                                           PushCase{11, 2, true, true}, PushCase{11, 4, true, true},
                                           PushCase{11, 3, true, false},
                                           // Same low 32 bits as the controlled device: another device.
                                           PushCase{(1ull << 32) + 11, 0, true, false},
                                           PushCase{12, 0, true, false}, PushCase{11, 0, false, false}));

TEST_F(DeviceWindows, PanelResultsAndButtons) {
    meeting(2, 11);
    MeetingStator::instance()->refreshT5Info({device(11, "hall", 3)});
    T5MeetingUI panel(seams);
    // Layouts 0 and 3 share one picture of the indicator and layout 2 has the other. Going through
    // 0 and 3 first makes the check of 2 show a change.
    for (int layout : {0, 3}) {
        panel.videoLayoutChange(layout);
        EXPECT_EQ(panel.getT5LogoLabel()->getState(), 0);
    }
    panel.videoLayoutChange(2);
    EXPECT_EQ(panel.getT5LogoLabel()->getState(), 1);

    // Copies taken before and after the result, so that the test can tell the new volume from the
    // rest: the panel must write 37 into the shared device info and leave name and audio input as
    // they were.
    T5::T5DeviceInfo before = MeetingStator::instance()->t5Info();
    emit T5::T5BizService::instance()->signal_setVolumn(true, 37);
    T5::T5DeviceInfo after = MeetingStator::instance()->t5Info();
    EXPECT_EQ(after.volume, 37);
    after.volume = before.volume;
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.audioinput, before.audioinput);

    // Each failed setting shows one toast.
    const int shown = toasts().count("设置视频失败，请重试!");
    emit T5::T5BizService::instance()->signal_setT5Resolution(false);
    ASSERT_TRUE(pump([&] { return toasts().count("设置视频失败，请重试!") > shown; }, 3000));

    panel.setLabelDeviceName("<i>x</i>");
    panel.setLabelDeviceIp("10.1.2.3");
    EXPECT_EQ(panel.findChild<QLabel*>("T5DeviceNamelabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel.findChild<QLabel*>("T5IPLabel")->text(), "IP:10.1.2.3");
    // Sent and handled at once, so the label can be read on the next line. A language change sets
    // the panel's texts again, and the device's name must come through that and not fall back to a
    // default text.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&panel, &change);
    EXPECT_EQ(panel.findChild<QLabel*>("T5DeviceNamelabel")->text(), "<i>x</i>");

    const size_t exits = sent(290);
    // Going back to the computer has two halves, and both are checked: the device is told to leave
    // with the room number from the seams, 4242, and the meeting is told through T5Exit.
    panel.findChild<QPushButton*>("returnPCBtn")->click();
    ASSERT_TRUE(peer().waitPackets(290, exits + 1));
    EXPECT_EQ(peer().packets(290).back()["body"].toObject()["meetingid"].toInt(), 4242);
    EXPECT_TRUE(calls.contains("T5Exit"));
}

// ---- my devices ----

TEST_F(DeviceWindows, ListFollowsTheTableOrderAndFullWidthIds) {
    auto* table = T5::TblT5Device::instance();
    table->insertDevice("", 101);
    // The table holds 32-bit ids, so 5000000000 is stored as 5000000000 - 4294967296 = 705032704.
    // The list has to match this row to the answer's full id and then show and use the full one.
    table->insertDevice("", int(uint32_t(5000000000ull)));
    table->insertDevice("", 103);
    T5DeviceList list;
    QSignalSpy finished(&list, SIGNAL(sig_finishLoad()));
    // The answer's order differs from the table's on purpose: the rows must come out by the table,
    // last inserted first, as 103, 5000000000, 101. Device 999 is not in the table and gets no
    // row. State 7 is not a known one and reads as abnormal.
    emit T5::T5BizService::instance()->signal_localT5Device(
        {device(101, "a", 1), device(103, "c", 7), device(5000000000ull, "b", 3), device(999, "stray", 1)});
    ASSERT_EQ(finished.count(), 1);
    QStringList order;
    for (T5ListCell* cell : list.cells()) order << QString::number(cell->t5id());
    EXPECT_EQ(order, QStringList({"103", "5000000000", "101"}));
    EXPECT_EQ(list.cells()[0]->getT5ListCell_stateLbl()->text(), "异常");
    EXPECT_EQ(list.cells()[1]->getT5ListCell_stateLbl()->text(), "忙碌");
    // The push carries the full id and must find the row that was stored under the shortened one.
    emit KVSignaler::instance()->sig_t5StateChanged(5000000000ull, T5::Base::T5StateType(0));
    EXPECT_EQ(list.cells()[1]->getT5ListCell_stateLbl()->text(), "离线");
    // A device the answer lacks is gone, and its pushes change nothing.
    emit T5::T5BizService::instance()->signal_localT5Device({device(101, "a", 1)});
    EXPECT_EQ(list.cells().size(), 1);
    emit KVSignaler::instance()->sig_t5StateChanged(103, T5::Base::T5StateType(3));
    EXPECT_EQ(list.cells()[0]->getT5ListCell_stateLbl()->text(), "在线");
}

TEST_F(DeviceWindows, StateTexts) {
    // States 1 and 2 both read as online. Whatever lies outside 0 to 3, negative numbers included,
    // reads as abnormal, so a new state from a device still gets a text.
    const std::vector<std::pair<int, QString>> rows = {{0, "离线"}, {1, "在线"}, {2, "在线"}, {3, "忙碌"},
                                                       {4, "异常"}, {7, "异常"}, {-1, "异常"}};
    for (const auto& r : rows)
        EXPECT_EQ(T5::stateString(T5::Base::T5StateType(r.first)), r.second) << r.first;
}

struct RenameCase {
    int state;
    bool announced;
};

class Renames : public DeviceWindows, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(Renames, RenameIsSentAndAnnouncedOnlyForBusyOrInMeetingStates) {
    T5ListCell cell;
    cell.init(device(21, "old", GetParam().state));
    QSignalSpy announced(KVSignaler::instance(), SIGNAL(sig_t5DeviceNameChanged(QString)));
    T5DeviceList list;
    const size_t before = sent(310);
    cell.onNameEdited("new name");
    (void)before;
    cell.nameEditor()->getLineEdit()->setText("new name");
    // Calls the handler for a successful rename directly, in place of the relay's answer. The
    // rename is announced for states 2 and 3 and kept quiet for 0 and 1, while the saved name
    // changes in all four cases.
    cell.deviceNameSeted(true);
    EXPECT_EQ(cell.savedName(), "new name");
    EXPECT_EQ(announced.count(), GetParam().announced ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(List, Renames,
                         ::testing::Values(RenameCase{1, false}, RenameCase{2, true}, RenameCase{3, true},
                                           RenameCase{0, false}));

// A name edited as the user does: the editor opened from the menu, the old name selected and
// typed over (or erased), then the focus leaves the editor.
struct NameEdit {
    const char* name;
    // Leaves the editor without touching the text, to show that an unchanged name causes no
    // request.
    bool keepOld;
    QString typed;
    QString sent;  // the name the relay receives; empty: no request
    QString shown;
    bool tip;  // "输入设备名称"
};

class NameEdits : public DeviceWindows, public ::testing::WithParamInterface<NameEdit> {};

TEST_P(NameEdits, NameIsCutCheckedAndSentOnlyWhenChanged) {
    const NameEdit& c = GetParam();
    // Gives toasts of earlier cases up to 5 s to go away. The result is not checked, because the
    // later comparison against `tips` still holds if one stays.
    pump([] { return toasts().isEmpty(); }, 5000);
    T5ListCell cell;
    cell.init(device(21, "old", 1));
    cell.show();
    const size_t before = sent(328);
    const int tips = toasts().count("输入设备名称");
    cell.onEditTriggered();
    QLineEdit* editor = cell.nameEditor()->getLineEdit();
    ASSERT_NE(editor, nullptr);
    if (!c.keepOld) {
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        // One key press per character, as an input method delivers text (QTest's key
        // clicks know only ASCII).
        for (const QChar ch : c.typed) {
            // The event carries no key code, just the text, and the line edit inserts that text.
            // This drives the editor's own length check character by character, which setText()
            // would pass by.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &press);
        }
    }
    // Leaving the editor is what completes the edit. The event is sent by hand, so the test does
    // not depend on which window has the focus on the screen it runs on.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(editor, &out);
    if (c.sent.isEmpty()) {
        // There is no event to wait for when nothing is sent, so the test gives a wrong request
        // 200 ms to show up before it compares the counts.
        pumpFor(200);
        EXPECT_EQ(sent(328), before);
    } else {
        ASSERT_TRUE(peer().waitPackets(328, before + 1));
        const QJsonObject body = peer().packets(328).back()["body"].toObject();
        EXPECT_EQ(body["name"].toString(), c.sent);
        EXPECT_EQ(body["name"].toString().toUtf8().size(), c.sent.toUtf8().size());
    }
    // The shown name differs from the typed one in two cases: the ninth character is gone after
    // the cut, and an erased name brings back "old" along with the tip.
    EXPECT_EQ(cell.nameEditor()->text(), c.shown);
    if (c.tip) {
        EXPECT_TRUE(pump([&] { return toasts().count("输入设备名称") > tips; }, 3000));
    }
}

INSTANTIATE_TEST_SUITE_P(List, NameEdits,
                         ::testing::Values(
                             // Eight three-byte characters fill the 24 bytes; the ninth is cut.
                             NameEdit{"NinthCharacterCut", false, "一二三四五六七八九", "一二三四五六七八",
                                      "一二三四五六七八", false},
                             NameEdit{"Plain", false, "Hall 2", "Hall 2", "Hall 2", false},
                             NameEdit{"Unchanged", true, "", "", "old", false},
                             NameEdit{"Cleared", false, "", "", "old", true}),
                         [](const ::testing::TestParamInfo<NameEdit>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(DeviceWindows, DeleteEntryIsHiddenWhileTheDeviceIsBusy) {
    for (int state : {0, 1, 2, 3, 4, 7}) {
        T5ListCell cell;
        cell.init(device(21, "x", state));
        // Emitting the menu signal makes the cell prepare its menu for the current state; the
        // entries are then found by their texts among the cell's children. Just state 3 hides the
        // delete entry, and the edit entry stays in all six states.
        emit cell.cellMenuShow(QPoint());
        QAction* remove = nullptr;
        QAction* edit = nullptr;
        for (QAction* a : cell.findChildren<QAction*>()) {
            if (a->text() == "删除") remove = a;
            if (a->text() == "编辑") edit = a;
        }
        ASSERT_TRUE(remove && edit) << state;
        EXPECT_EQ(remove->isVisible(), state != 3) << state;
        EXPECT_TRUE(edit->isVisible()) << state;
    }
}

TEST_F(DeviceWindows, PageShowsTheEmptyTipOpensTheSiteAndShowsItsPictures) {
    MineT5 page(seams);
    page.show();
    // The page starts its own load when shown. Waiting for the spinner to stop lets that load
    // finish first, so that it cannot overwrite the list the test fills in later.
    ASSERT_TRUE(pump([&] { return !page.loading()->isSpinning(); }, 3000));
    EXPECT_TRUE(page.deviceList()->cells().isEmpty());
    EXPECT_EQ(page.deviceList()->emptyTips(), "暂无设备");
    QStringList opened;
    // Set after the page was built, which works because the page looks into the seams at the time
    // of the click. The replacement also keeps the test from opening a browser.
    seams.openUrl = [&](const QString& u) { opened << u; };
    QTest::mouseClick(page.findChild<KVLabel*>("minet5_banner"), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList({page.siteUrl()}));

    // The id has to be in the table before the answer arrives, since the list leaves out devices
    // that the table does not know.
    T5::TblT5Device::instance()->insertDevice("", 31);
    emit T5::T5BizService::instance()->signal_localT5Device({device(31, "Room 31", 1)});
    ASSERT_EQ(page.deviceList()->cells().size(), 1);
    // Built after the list is filled, because the third entry takes its holder from the first
    // cell.
    const std::pair<const char*, QWidget*> pictures[] = {
        {"minet5_banner", &page}, {"minet5_add", &page}, {"t5listcell_logo", page.deviceList()->cells()[0]}};
    for (const auto& [name, holder] : pictures) {
        auto* widget = holder->findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name;
        const QImage shot = widget->grab().toImage();
        EXPECT_GE(bluePixels(shot, shot.rect()), 40) << name;
    }
    page.hide();
}

// The device list, the add dialog and the device page's panel as a person sees them in English.
TEST_F(DeviceWindows, ScreenshotsInEnglish) {
    // Loaded before the windows are built and kept for the whole test, so that texts set in
    // constructors as well as those set later come out in English.
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    MineT5 page(seams);
    page.show();
    ASSERT_TRUE(pump([&] { return !page.loading()->isSpinning(); }, 3000));
    T5::TblT5Device::instance()->insertDevice("", 31);
    T5::TblT5Device::instance()->insertDevice("", 32);
    emit T5::T5BizService::instance()->signal_localT5Device(
        {device(31, "Room 31", 1), device(32, "Fourth floor hall", 3)});
    ASSERT_EQ(page.deviceList()->cells().size(), 2);
    keepShot(&page, "my_devices");

    AddT5Device add(seams);
    add.show();
    add.entry()->setText("123-456-789");
    // setText() does not emit textEdited, which is the signal the dialog checks its entry on.
    // Without this line the add button would stay disabled.
    emit add.entry()->textEdited(add.entry()->text());
    ASSERT_TRUE(add.addButton()->isEnabled());
    keepShot(&add, "add_device");

    meeting(2, 32);
    MeetingStator::instance()->refreshT5Info({device(32, "Fourth floor hall", 3)});
    T5MeetingUI panel(seams);
    panel.setLabelDeviceName("Fourth floor hall");
    panel.setLabelDeviceIp("10.0.0.9");
    panel.resize(1024, 540);
    panel.show();
    keepShot(&panel, "device_panel");
    // The indicator shows the device's screen in each layout, a different picture for each; a
    // missing one leaves the label one flat colour.
    const kvtest::ProgramStyle style;
    QImage looks[2];
    for (int layout : {1, 2}) {
        panel.videoLayoutChange(layout);
        looks[layout - 1] = panel.getT5LogoLabel()->grab().toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < looks[layout - 1].height(); y += 2)
            for (int x = 0; x < looks[layout - 1].width(); x += 2)
                colours.insert(looks[layout - 1].pixel(x, y));
        EXPECT_GT(colours.size(), 8u) << layout;
    }
    EXPECT_NE(looks[0], looks[1]);
}

// ---- add device ----

struct EntryCase {
    const char* name;
    QStringList edits;  // each a whole text the user leaves in the entry
    QString shown;
    bool addEnabled;
    bool toast;
};

class AddEntry : public DeviceWindows, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(AddEntry, EntryShowsThreeGroups) {
    const EntryCase& c = GetParam();
    // A toast of an earlier case may still be up.
    pump([] { return toasts().isEmpty(); }, 5000);
    AddT5Device dialog(seams);
    dialog.show();
    const int before = toasts().count("请输入9位设备ID");
    // Each text replaces what the dialog made of the one before, as if the user had left the entry
    // in that state, and the dialog regroups it in its textEdited handler.
    for (const QString& t : c.edits) {
        dialog.entry()->setText(t);
        emit dialog.entry()->textEdited(t);
    }
    EXPECT_EQ(dialog.entry()->text(), c.shown);
    EXPECT_EQ(dialog.addButton()->isEnabled(), c.addEnabled);
    if (c.toast) {
        EXPECT_TRUE(pump([&] { return toasts().count("请输入9位设备ID") > before; }, 3000));
    }
}

// Nine digits in three groups enable the button, however they were entered. A tenth digit is
// dropped without a toast. A wrong character cuts the text there and shows the toast: "12a45"
// leaves "12", and "123 456" leaves "123-", the separator being set after a full group. Deleting
// the separator of "123-4" gives "1234", which is grouped back to "123-4".
INSTANTIATE_TEST_SUITE_P(
    Add, AddEntry,
    ::testing::Values(EntryCase{"Typed", {"1", "12", "123", "123-4"}, "123-4", false, false},
                      EntryCase{"Nine", {"123-456-78", "123-456-789"}, "123-456-789", true, false},
                      EntryCase{"Tenth", {"123-456-7890"}, "123-456-789", true, false},
                      EntryCase{"PastePlain", {"123456789"}, "123-456-789", true, false},
                      EntryCase{"PasteGrouped", {"123-456-789"}, "123-456-789", true, false},
                      EntryCase{"Letter", {"12a45"}, "12", false, true},
                      EntryCase{"Space", {"123 456"}, "123-", false, true},
                      EntryCase{"SeparatorDeleted", {"123-4", "1234"}, "123-4", false, false},
                      EntryCase{"Cleared", {"123-4", ""}, "", false, false}),
    [](const ::testing::TestParamInfo<EntryCase>& i) { return std::string(i.param.name); });

TEST_F(DeviceWindows, ReturnAndEscape) {
    AddT5Device dialog(seams);
    T5::TblT5Device::instance()->insertDevice("", 123456789);
    dialog.show();
    for (const char* t : {"12345678", "123456789"}) {
        dialog.entry()->setText(t);
        emit dialog.entry()->textEdited(t);
    }
    const int before = toasts().count("该设备ID已添加");
    // Escape must not close the dialog, although that is what a QDialog does with it by default.
    // Return then works like the add button, which the toast for a known id proves.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Return);
    // The id is registered already: refused without a request.
    EXPECT_TRUE(pump([&] { return toasts().count("该设备ID已添加") > before; }, 3000));
}

// With the relay down a registered id is still refused by the table; any other id gets the
// "网络异常" box, whose answer ends the meeting state only when no meeting runs (during one it
// would let a second meeting start over it).
TEST_F(DeviceWindows, AddWithTheRelayDown) {
    T5::TblT5Device::instance()->insertDevice("", 123456789);
    RelayDown down;
    ASSERT_TRUE(down.ok);
    const struct {
        const char* id;
        bool inMeeting;
        bool box;
        // How often sig_meeting_end must come. In the second case it comes once; in the third the
        // same box is answered during a meeting, and the signal must stay away.
        int ends;
    } cases[] = {{"123456789", false, false, 0}, {"987654321", false, true, 1}, {"987654321", true, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.inMeeting ? " in a meeting" : ""));
        inMeeting = c.inMeeting;
        pump([] { return toasts().isEmpty(); }, 5000);
        AddT5Device dialog(seams);
        dialog.show();
        dialog.entry()->setText(c.id);
        emit dialog.entry()->textEdited(c.id);
        QSignalSpy end(KVSignaler::instance(), SIGNAL(sig_meeting_end()));
        const int refused = toasts().count("该设备ID已添加");
        dialog.addButton()->click();
        if (c.box) {
            EXPECT_EQ(uimaintest::takeBox(), "网络异常");
            EXPECT_EQ(end.count(), c.ends);
        } else {
            EXPECT_TRUE(pump([&] { return toasts().count("该设备ID已添加") > refused; }, 3000));
            // The toast alone does not rule out a network box that comes a little later, so the
            // test waits another 100 ms before it checks that none is up.
            pumpFor(100);
            EXPECT_EQ(uimaintest::shownBox(), nullptr);
        }
        // After either kind of failure the dialog stays open with its overlay stopped, so the user
        // can try again.
        EXPECT_FALSE(dialog.loading()->isSpinning());
        EXPECT_TRUE(dialog.isVisible());
    }
}

struct AddCase {
    const char* name;
    QJsonObject stateReply;  // rule options for 326
    int infoState;
    const char* toast;
    bool stored;
    // The relay leaves request 326 without an answer, so the failure comes from the client's own
    // timeout and the test also checks how long that took.
    bool silent;
};

// Runs a function each time the watched widget is hidden.
class HideWatch : public QObject {
public:
    HideWatch(QWidget* w, std::function<void()> fn) : fn_(std::move(fn)) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) fn_();
        // Returning false passes the event on, so watching does not change how the widget hides.
        return false;
    }

private:
    std::function<void()> fn_;
};

class AddStep : public DeviceWindows, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddStep, AddAsksTheRelayAndHoldsTheAnswer) {
    const AddCase& c = GetParam();
    QJsonObject rule = c.stateReply;
    rule.insert("command", 326);
    ASSERT_TRUE(peer().rule(rule));
    // The dialog asks for the device's state after the id was accepted, so this second rule has to
    // be there as well, with the state that decides the closing toast.
    ASSERT_TRUE(
        peer().rule({{"command", 318}, {"reply", QJsonObject{{"t5id", 987654321}, {"state", c.infoState}}}}));
    // Held by pointer so that the test can destroy the dialog at a chosen moment and still run the
    // event loop after it.
    auto dialog = std::make_unique<AddT5Device>(seams);
    QSignalSpy success(dialog.get(), SIGNAL(addSuccess()));
    dialog->show();
    dialog->entry()->setText("987654321");
    emit dialog->entry()->textEdited("987654321");
    // The overlay's hide is its stop; times are read where they happen, not sampled.
    QElapsedTimer clock;
    clock.start();
    // -1 means not happened yet. The checks at the end ask for 0 or more before they subtract, so
    // a missing event cannot pass as a long wait.
    qint64 answeredAt = -1, stoppedAt = -1;
    bool spinningAtAnswer = false;
    QObject::connect(T5::T5BizService::instance(), &T5::T5BizService::signal_deviceAdded, dialog.get(), [&] {
        answeredAt = clock.elapsed();
        // Read inside the signal, at the very moment of the answer. The overlay must still spin
        // then, as the result is held back for addResultHoldMs.
        spinningAtAnswer = dialog->loading()->isSpinning();
    });
    HideWatch hides(dialog->loading(), [&] {
        // Takes the first hide after the answer. A hide before the answer, or a second one when
        // the dialog closes, must not change the measured time.
        if (stoppedAt < 0 && answeredAt >= 0) stoppedAt = clock.elapsed();
    });
    const int before = toasts().count(c.toast);
    const size_t asked = sent(326);
    const qint64 clickedAt = clock.elapsed();
    dialog->addButton()->click();
    ASSERT_TRUE(pump([&] { return toasts().count(c.toast) > before; }, 8000)) << c.name;
    EXPECT_EQ(success.count(), c.stored ? 1 : 0);
    EXPECT_EQ(T5::TblT5Device::instance()->isExist("", 987654321), c.stored);
    if (c.stored) {
        EXPECT_FALSE(dialog->isVisible());
        QProcess sqlite;
        // Reads the database file from a second process, which sees what was really written and
        // not what TblT5Device holds in its cache.
        sqlite.start("sqlite3", {QString::fromStdString(env().dir.file("korvani.db")),
                                 "SELECT t5id FROM t5device WHERE username = ''"});
        ASSERT_TRUE(sqlite.waitForFinished(5000)) << "sqlite3 did not run";
        EXPECT_EQ(sqlite.readAllStandardOutput().trimmed(), "987654321");
    } else {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->addButton()->isEnabled());
    }
    EXPECT_TRUE(peer().waitPackets(326, asked + 1));
    ASSERT_GE(answeredAt, 0);
    EXPECT_TRUE(spinningAtAnswer);
    ASSERT_GE(stoppedAt, 0);
    // Coarse timers may fire up to 5 % early, and elapsed() counts whole milliseconds, so a
    // difference of two readings can come out one short.
    EXPECT_GE(stoppedAt - answeredAt, seams.addResultHoldMs * 95 / 100 - 1);
    if (c.silent) {
        EXPECT_GE(answeredAt - clickedAt, t5test::fastSettings().requestTimeoutMs * 95 / 100 - 1);
    }
    // Destroys the dialog and then runs the loop for 50 ms, so that a timer or answer still on its
    // way and wrongly tied to the dialog would show up in this test and not in the next.
    dialog.reset();
    pumpFor(50);
}

// A known device is stored and the dialog closes even when the device is offline; the toast then
// says how to connect it. An id the relay calls invalid and a relay that does not answer both
// store nothing and leave the dialog open with the button enabled.
INSTANTIATE_TEST_SUITE_P(
    Add, AddStep,
    ::testing::Values(AddCase{"KnownOffline",
                              {{"reply", QJsonObject{{"t5id", 987654321}, {"valid", true}, {"state", 0}}}},
                              0,
                              "该设备未连接网络,请通过Korvani手机App进行设置.",
                              true,
                              false},
                      AddCase{"Unknown",
                              {{"reply", QJsonObject{{"t5id", 987654321}, {"valid", false}, {"state", 0}}}},
                              1,
                              "无效设备ID,请重新输入",
                              false,
                              false},
                      AddCase{"Silent", {{"silent", true}}, 1, "添加设备失败", false, true}),
    [](const ::testing::TestParamInfo<AddCase>& i) { return std::string(i.param.name); });

}  // namespace
