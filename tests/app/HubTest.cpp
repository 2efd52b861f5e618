// The signal hub's signal set, the guard's string connections and the observer list.
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QSignalSpy>
#include <memory>
#include <new>

#include "app/hub/CSubject.h"
#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/shell/KorvaniAppPrivate.h"

namespace {

// Counts what reaches its slots.
class Receiver : public QObject {
    Q_OBJECT

public:
    // The counters are raised by slots that the tests connect by text, which is why the class
    // needs Q_OBJECT and the .moc include at the end of the file.
    int begins = 0;
    int ends = 0;
    // Holds copies, because the reference a slot receives need not outlive the emission.
    QVector<StatusChange> changes;

public slots:
    void onBegin() { ++begins; }
    void onEnd() { ++ends; }
    void onChange(const StatusChange& change) { changes.append(change); }
};

// --- the signal set ---------------------------------------------------------------------------

TEST(SignalHub, CarriesItsThirtyNineSignalsAtMethodIndicesZeroToThirtyEight) {
    // The list is in declaration order, since moc numbers signals in that order; adding one in the
    // middle shifts the index of those after it. The texts are in normalised form: a const
    // reference is written as the plain type, while the non-const T5DeviceInfoList& keeps its
    // ampersand. Type names appear as declared, so uint64_t is not resolved.
    const char* const expected[] = {
        "sig_system_userQuitApp()",
        "sig_setting_messageChanged()",
        "sig_loginResponse(bool,QString,bool)",
        "sig_logoutResponse(bool,bool)",
        "sig_t5DeviceShowed(bool)",
        "sig_systemSettingShowed(bool)",
        "sig_t5DeviceNameChanged(QString)",
        "sig_t5StateChanged(uint64_t,T5::Base::T5StateType)",
        "sig_syncT5DeviceList(uint64_t,T5::T5DeviceInfoList&)",
        "sig_microphoneSoundDigital(uint64_t,uint32_t)",
        "sig_t5DeviceDeleted(uint64_t)",
        "sig_t5_servicelost()",
        "sig_freeT5Count_change(int)",
        "sig_t5StartMeetingUIClosed()",
        "sig_systemTrayMenuShow(bool)",
        "sig_t5lostConnect()",
        "sig_meeting_begin()",
        "sig_meeting_end()",
        "sig_meeting_roomIsLocked()",
        "sig_meeting_loginInRoom()",
        "sig_meeting_frontUserLogining()",
        "sig_meeting_cancelStart()",
        "sig_meeting_startRequest(MeetingRequest)",
        "sig_meeting_startResponse(MeetingResponse)",
        "sig_meeting_reconnectRequest()",
        "sig_meeting_reconnectResponse(MeetingResponse)",
        "sig_meeting_joinRequest(MeetingRequest)",
        "sig_meeting_joinResponse(MeetingResponse)",
        "sig_meeting_scheduleRequest(ScheduleRequest)",
        "sig_meeting_scheduleResponse(bool,bool,QString)",
        "sig_meeting_listRefreshRequest()",
        "sig_meeting_listRefreshResponse(MeetingResponse)",
        "sig_meeting_deleteRequest(MeetingRequest)",
        "sig_meeting_deleteResponse(MeetingResponse)",
        "sig_meeting_closeRequest()",
        "sig_shareContrl_state_change(DWORD,BYTE)",
        "sig_hostReleaseControl(DWORD,DWORD,BYTE)",
        "sig_flustRecordTip()",
        "sig_ui_statusChange(StatusChange)",
    };
    const QMetaObject* meta = KVSignaler::instance()->metaObject();
    // Skips the methods inherited from the base classes. The count of 39 after it also means that
    // the hub adds no slots or invokable methods of its own.
    const int offset = meta->methodOffset();
    ASSERT_EQ(meta->methodCount() - offset, 39);
    for (int i = 0; i < 39; ++i) {
        const QMetaMethod method = meta->method(offset + i);
        EXPECT_EQ(method.methodSignature().toStdString(), expected[i]) << "method " << i;
        EXPECT_EQ(method.methodType(), QMetaMethod::Signal) << "method " << i;
    }
}

// The texts the receivers of the other parts write, spaces and reference forms included.
TEST(SignalHub, AcceptsTheSignatureTextsTheReceiversWrite) {
    // QSignalSpy records arguments as QVariants and needs their types registered under the names
    // used in the signatures.
    KorvaniAppPrivate::registerMetaTypes();
    // The leading 2 is the code that the SIGNAL macro puts before a signature, and 1 is the one
    // for SLOT. Qt normalises the rest, so "bool, bool" and "const StatusChange&" find the same
    // signals as the forms in the table above.
    const char* const texts[] = {
        "2sig_logoutResponse(bool, bool)",
        "2sig_loginResponse(bool,QString,bool)",
        "2sig_ui_statusChange(const StatusChange&)",
        "2sig_t5StateChanged(uint64_t,T5::Base::T5StateType)",
        "2sig_syncT5DeviceList(uint64_t,T5::T5DeviceInfoList&)",
        "2sig_microphoneSoundDigital(uint64_t,uint32_t)",
        "2sig_shareContrl_state_change(DWORD,BYTE)",
        "2sig_meeting_joinResponse(MeetingResponse)",
        "2sig_meeting_scheduleResponse(bool,bool,QString)",
    };
    for (const char* text : texts) {
        QSignalSpy spy(KVSignaler::instance(), text);
        EXPECT_TRUE(spy.isValid()) << text;
    }
}

// --- the guard --------------------------------------------------------------------------------

TEST(SignalerGuard, DroppingTheGuardDropsBothConnectionsOfOnePair) {
    Receiver receiver;
    KVSignaler* hub = KVSignaler::instance();
    auto guard = std::make_unique<KVSignalerGuard>();
    guard->append(hub, "2sig_meeting_begin()", &receiver, "1onBegin()");
    guard->append(hub, "2sig_meeting_end()", &receiver, "1onEnd()");
    // Sender and receiver live in one thread, so the slots run inside the emit and the counts can
    // be checked straight away.
    emit hub->sig_meeting_begin();
    emit hub->sig_meeting_end();
    ASSERT_EQ(receiver.begins, 1);
    ASSERT_EQ(receiver.ends, 1);

    // Destroying the guard is what disconnects. The hub is a singleton that outlives the test, so
    // a connection left behind would still raise the counts below.
    guard.reset();
    emit hub->sig_meeting_begin();
    emit hub->sig_meeting_end();
    EXPECT_EQ(receiver.begins, 1);
    EXPECT_EQ(receiver.ends, 1);
}

TEST(SignalerGuard, ADoubledConnectionDeliversTwiceInConnectionOrder) {
    Receiver first, second;
    KVSignaler* hub = KVSignaler::instance();
    // Declared after the receivers, so it is destroyed first and disconnects while they still
    // exist.
    KVSignalerGuard guard;
    guard.append(hub, "2sig_ui_statusChange(const StatusChange&)", &first, "1onChange(const StatusChange&)");
    guard.append(hub, "2sig_ui_statusChange(const StatusChange&)", &second, "1onChange(StatusChange)");
    // Repeats the first connection. It is not merged with that one, so `first` gets the change
    // twice; `second` is reached although its slot text leaves out the const reference, because
    // both spellings normalise to the same signature.
    guard.append(hub, "2sig_ui_statusChange(const StatusChange&)", &first, "1onChange(const StatusChange&)");
    StatusChange change;
    change.type = 5;
    change.sub = 3;
    emit hub->sig_ui_statusChange(change);
    ASSERT_EQ(first.changes.size(), 2);
    EXPECT_EQ(second.changes.size(), 1);
    EXPECT_EQ(first.changes[0].type, 5);
    EXPECT_EQ(first.changes[1].sub, 3);
    EXPECT_EQ(guard.connections().size(), 3);
}

TEST(SignalerGuard, AMisspeltTextIsRecordedButConnectsNothing) {
    Receiver receiver;
    KVSignaler* hub = KVSignaler::instance();
    {
        KVSignalerGuard guard;
        // One record has a wrong signal name and the other a wrong slot name. Qt's string-based
        // connect reports such a mistake at run time and returns no connection, so neither the
        // compiler nor the guard's list reveals it.
        guard.append(hub, "2sig_meeting_bgin()", &receiver, "1onBegin()");
        guard.append(hub, "2sig_meeting_begin()", &receiver, "1onBeginn()");
        ASSERT_EQ(guard.connections().size(), 2);
        for (const KVSignalerInfo& info : guard.connections()) {
            // A valid record is one that was filled in; it does not mean that the connection was
            // made.
            EXPECT_TRUE(info.valid);
            EXPECT_EQ(info.sender, hub);
            EXPECT_EQ(info.receiver, &receiver);
            EXPECT_EQ(info.type, Qt::AutoConnection);
        }
        EXPECT_STREQ(guard.connections()[0].signal, "2sig_meeting_bgin()");
        emit hub->sig_meeting_begin();
        EXPECT_EQ(receiver.begins, 0);
    }
}

TEST(SignalerGuard, AGuardThatOutlivesItsReceiverLooksAtNothingGone) {
    KVSignaler* hub = KVSignaler::instance();
    // A second receiver is built where the first one was, as the allocator may well do: the
    // guard, going after the first, must neither look at it (AddressSanitizer sees that) nor
    // take the second one's connection, which has the same sender, texts and address, for its own.
    alignas(Receiver) unsigned char place[sizeof(Receiver)];
    auto guard = std::make_unique<KVSignalerGuard>();
    Receiver* first = new (place) Receiver;
    guard->append(hub, "2sig_meeting_end()", first, "1onEnd()");
    // The QObject destructor drops the connection that the guard made, while the guard still holds
    // the old address in its record.
    first->~Receiver();
    Receiver* second = new (place) Receiver;
    // Made directly and not through the guard, so the guard has no claim on it.
    QObject::connect(hub, SIGNAL(sig_meeting_end()), second, SLOT(onEnd()));
    guard.reset();
    emit hub->sig_meeting_end();
    // One delivery shows that the connection made for the second receiver survived the guard's
    // end; a disconnect by address and texts would have removed it.
    EXPECT_EQ(second->ends, 1);
    // Storage on the stack does not destroy what was built in it, so this is done by hand; it also
    // takes the receiver off the hub.
    second->~Receiver();
}

TEST(SignalerInfo, AnInvalidRecordConnectsAndDisconnectsNothing) {
    Receiver receiver;
    KVSignalerInfo info;
    EXPECT_FALSE(info.valid);
    // Both calls on a default-made record must return without effect, as it names no sender or
    // receiver.
    info.connect();
    info.disconnect();

    KVSignalerInfo record(KVSignaler::instance(), "2sig_meeting_begin()", &receiver, "1onBegin()",
                          Qt::DirectConnection);
    // Connected for the first emit and disconnected before the second, so exactly one delivery is
    // counted.
    record.connect();
    emit KVSignaler::instance()->sig_meeting_begin();
    record.disconnect();
    emit KVSignaler::instance()->sig_meeting_begin();
    EXPECT_EQ(receiver.begins, 1);
}

// --- the observer list ------------------------------------------------------------------------

class Observer : public IObserver {
public:
    // The log is shared by reference between observers, so it shows the order across them; it must
    // outlive each observer.
    Observer(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    int OnNotify(uint32_t msg, uint64_t wParam, uint64_t lParam) override {
        log_.push_back(name_ + ":" + std::to_string(msg) + "," + std::to_string(wParam) + "," +
                       std::to_string(lParam));
        // Runs after the entry is logged, so an observer that detaches itself here has already
        // recorded the notification. The function is empty by default, and calling it then would
        // throw, hence the test.
        if (onNotify) onNotify();
        // A value other than 0, so that the 0 expected from NotifyAll shows that the observers'
        // results are not passed on.
        return 7;
    }
    std::function<void()> onNotify;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(Subject, NotifiesInAttachOrderAndDetachRemovesEveryEntry) {
    std::vector<std::string> log;
    Observer a(log, "a"), b(log, "b");
    CSubject subject;
    subject.Attach(&a);
    subject.Attach(&b);
    subject.Attach(&a);
    // The last argument is 2^64 - 1, which would come out different if the value were narrowed on
    // the way.
    EXPECT_EQ(subject.NotifyAll(9, 1, 18446744073709551615ull), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a:9,1,18446744073709551615", "b:9,1,18446744073709551615",
                                             "a:9,1,18446744073709551615"}));

    log.clear();
    // The observer was attached twice; one call takes out both entries, and only b remains.
    subject.Detach(&a);
    subject.NotifyAll(2, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"b:2,0,0"}));

    log.clear();
    subject.Attach(&a);
    subject.DetachAll();
    subject.NotifyAll(3, 0, 0);
    EXPECT_TRUE(log.empty());
}

TEST(Subject, AnObserverMayDetachItselfWhileNotified) {
    std::vector<std::string> log;
    Observer a(log, "a"), b(log, "b");
    CSubject subject;
    // Changes the list in the middle of a notification. b stands after a and must still get
    // message 1: a loop that removed the entry and then stepped on would skip it or use an invalid
    // iterator.
    a.onNotify = [&] { subject.Detach(&a); };
    subject.Attach(&a);
    subject.Attach(&b);
    subject.NotifyAll(1, 0, 0);
    subject.NotifyAll(2, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a:1,0,0", "b:1,0,0", "b:2,0,0"}));
}

}  // namespace

#include "HubTest.moc"
