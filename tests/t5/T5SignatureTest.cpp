// The string forms by which windows and the signal hub connect to the device service and
// the meeting state: each connects, and the typed ones carry their arguments.
#include <gtest/gtest.h>

#include <QObject>

#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5TestSupport.h"

namespace T5 {

// Stands in for the hub (its sig_syncT5DeviceList) and for a window's slots.
class HubStandIn : public QObject {
    Q_OBJECT
signals:
    // The list travels by non-const reference. Qt keeps that '&' in the normalised signature, so
    // string connects to this signal must spell it too.
    void sig_syncT5DeviceList(uint64_t, T5::T5DeviceInfoList&);

public slots:
    // Qt lets a slot take fewer arguments than the signal, so this one fits every signal whatever
    // it carries.
    void hit() { ++hits; }
    void onControl(uint64_t id, bool ok, T5::Base::T5StateType state) {
        controlId = id;
        controlOk = ok;
        controlState = int(state);
    }
    void onAudio(bool, T5::T5MediaType type) { audioType = int(type); }

public:
    int hits = 0;
    uint64_t controlId = 0;
    bool controlOk = false;
    // No case below expects -1, so a slot that never ran cannot pass for a delivered value.
    int controlState = -1;
    int audioType = -1;
};

}  // namespace T5

namespace {

// As windows write them: normalised, without blanks.
const char* const kServiceSignals[] = {
    "2signal_deviceAddedCheck()",
    "2signal_deviceAdded(uint64_t,bool,bool)",
    "2signal_deviceInfo(bool,T5DeviceInfo)",
    "2signal_deviceNameSeted(uint64_t,bool)",
    "2signal_localT5Device(QVector<T5DeviceInfo>)",
    "2signal_localFreeT5Device(QVector<T5DeviceInfo>,bool)",
    "2signal_localFreeT5Device(QVector<T5DeviceInfo>)",
    "2signal_getT5Control(uint64_t,bool,T5::Base::T5StateType)",
    "2signal_t5joinMeeting(bool,uint64_t)",
    "2signal_t5exitMeeting(bool)",
    "2signal_openT5Camera(uint64_t,bool)",
    "2signal_openT5Microphone(bool)",
    "2signal_t5SyncMessage(bool)",
    "2signal_t5SyncWindow(bool)",
    "2signal_t5SwitchVideoLayout(bool)",
    "2signal_t5SyncTimeZoon(bool)",
    "2signal_setT5Resolution(bool)",
    "2signal_setT5ZoomCamera(bool)",
    "2signal_testT5deviceAudio(bool,T5::T5MediaType)",
    "2signal_setT5audioDevice(bool,T5::T5DeviceInfoList)",
    "2signal_getT5DeviceInfoList(T5::T5DeviceInfoList)",
    "2signal_setVolumn(bool,int)",
    "2signal_server_lostT5Control(uint64_t)",
    "2signal_server_inviteT5Control(uint64_t)",
};

// A string connect is resolved at run time and returns false when the signature matches no signal,
// which the compiler cannot catch. The leading '2' is what SIGNAL() puts before a signature;
// SLOT() puts a '1'.
TEST(T5Signatures, EveryServiceSignalConnectsByItsStringForm) {
    T5::T5BizService service;
    T5::HubStandIn window;
    for (const char* signal : kServiceSignals) {
        SCOPED_TRACE(signal);
        EXPECT_TRUE(QObject::connect(&service, signal, &window, SLOT(hit())));
    }
    // methodCount() includes inherited methods, so QObject's are subtracted. A signal, slot or
    // invokable added to the service without a row in the table makes the counts differ; overloads
    // such as the two signal_localFreeT5Device forms count separately.
    EXPECT_EQ(service.metaObject()->methodCount() - QObject::staticMetaObject.methodCount(),
              int(sizeof(kServiceSignals) / sizeof(kServiceSignals[0])));

    // These connections come on top of the hit() ones from the loop, so each emit below runs both
    // hit() and a typed slot.
    ASSERT_TRUE(QObject::connect(&service, "2signal_getT5Control(uint64_t,bool,T5::Base::T5StateType)",
                                 &window, SLOT(onControl(uint64_t, bool, T5::Base::T5StateType))));
    ASSERT_TRUE(QObject::connect(&service, "2signal_testT5deviceAudio(bool,T5::T5MediaType)", &window,
                                 SLOT(onAudio(bool, T5::T5MediaType))));
    // All objects live in this thread, so the slots run before emit returns and the results can be
    // checked without an event loop.
    emit service.signal_getT5Control(77, true, T5::Base::T5_STATE_BUSY);
    emit service.signal_testT5deviceAudio(true, T5::T5_MEDIA_TYPE_USB);
    EXPECT_EQ(window.controlId, 77u);
    EXPECT_TRUE(window.controlOk);
    // The state and the audio type are compared as plain numbers, which also pins the enum values:
    // T5_STATE_BUSY is 3 and T5_MEDIA_TYPE_USB is 2.
    EXPECT_EQ(window.controlState, 3);
    EXPECT_EQ(window.audioType, 2);
    EXPECT_EQ(window.hits, 2);
}

// The meeting manager's wiring: the service's list answer and the hub's pushed list into the
// meeting state's slots, and its flush signal out.
TEST(T5Signatures, MeetingStateConnectsByItsStringForms) {
    // Declared before the service and the hub, so it is destroyed after them and the service's
    // shell pointer stays valid for the service's whole life.
    t5test::FakeShell shell;
    MeetingStator* stator = MeetingStator::instance();
    // The meeting state is one process-wide object, so it is cleared here and again at the end to
    // keep tests independent of each other.
    stator->clear();
    stator->t5Control(55);
    T5::T5BizService service;
    // The fake shell registers itself only with the process-wide objects; this local service has
    // to be given it.
    service.setShell(&shell);
    T5::HubStandIn hub;
    ASSERT_TRUE(QObject::connect(&service, "2signal_getT5DeviceInfoList(T5::T5DeviceInfoList)", stator,
                                 "1slot_getT5DeviceInfoList(T5::T5DeviceInfoList)"));
    ASSERT_TRUE(QObject::connect(&hub, "2sig_syncT5DeviceList(uint64_t,T5::T5DeviceInfoList&)", stator,
                                 "1slot_syncT5DeviceList(uint64_t,T5::T5DeviceInfoList&)"));
    ASSERT_TRUE(QObject::connect(stator, "2sig_flushT5DeviceInfo()", &hub, SLOT(hit())));

    T5::T5DeviceInfoList answered;
    answered.audioinput = 2;
    emit service.signal_getT5DeviceInfoList(answered);
    EXPECT_EQ(stator->getCurT5DeviceList().audioinput, 2);
    // A named object is needed, because the hub's signal takes a non-const reference and a
    // temporary would not bind. The count differs from the first list's 2, so the check after the
    // emit proves that the pushed list replaced it.
    T5::T5DeviceInfoList pushed;
    pushed.audioinput = 3;
    emit hub.sig_syncT5DeviceList(55, pushed);
    EXPECT_EQ(stator->getCurT5DeviceList().audioinput, 3);
    // One flush for each of the two lists, while the loading display is expected to be stopped
    // only once over both.
    EXPECT_EQ(hub.hits, 2);
    EXPECT_EQ(shell.stopLoadings, 1);
    // Cut before clear(), so nothing the meeting state emits from here on reaches the local hub.
    QObject::disconnect(stator, nullptr, &hub, nullptr);
    stator->clear();
}

}  // namespace

#include "T5SignatureTest.moc"
