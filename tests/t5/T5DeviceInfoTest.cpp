// The device records: initial and cleared values, parsing from the messages, sharing of the
// lists, and the meta-type names that queued signals need.
#include "t5/T5DeviceInfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "T5.User.pb.h"

namespace {

// Covers all sixteen fields of the record. The network type is the odd one out, as it clears to 2
// while the other numbers clear to 0, so a record that is merely zero-filled fails here.
void expectCleared(const T5::T5DeviceInfo& r) {
    EXPECT_EQ(r.nettype, 2);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.t5id, 0u);
    for (const std::string* text : {&r.name, &r.resolutions, &r.resolution, &r.imei, &r.sysversion,
                                    &r.appversion, &r.ip, &r.mask, &r.gateway, &r.dns})
        EXPECT_TRUE(text->empty());
    EXPECT_EQ(r.volume, 0);
    EXPECT_EQ(r.audioinput, 0);
    EXPECT_EQ(r.audiooutput, 0);
}

// Gives each field a value that differs from both the cleared record and the message default, so a
// field that parse() skips or clear() leaves behind shows up in the tests. The two resolution
// texts differ as well, which exposes a mix-up between them.
T5::User::GetT5InfoRsp fullInfo() {
    T5::User::GetT5InfoRsp m;
    // Needs all 64 bits: cut to 32 bits it would become 0xFFFFFFF0, and a trip through a double
    // would round it up to 2^64.
    m.set_t5id(0xFFFFFFFFFFFFFFF0ull);
    m.set_name("会议室 A");
    m.set_resolutions("1920,1080;1280,720");
    m.set_resolution("1280,720");
    m.set_imei("356938035643809");
    m.set_sysversion("sys 4.4");
    m.set_appversion("app 2.1.0");
    m.set_nettype(T5::Base::NET_TYPE_1);
    m.set_ip("192.0.2.7");
    m.set_mask("255.255.255.0");
    m.set_gateway("192.0.2.1");
    m.set_dns("192.0.2.53");
    m.set_state(T5::Base::T5_STATE_BUSY);
    m.set_volume(-4);
    m.set_audioinput(2);
    m.set_audiooutput(3);
    return m;
}

TEST(T5DeviceInfo, NewAndClearedRecordsAreAlike) {
    T5::T5DeviceInfo r;
    expectCleared(r);
    // Filling the record first gives clear() something to reset; on a fresh record a clear() that
    // did nothing would pass too.
    r.parse(fullInfo());
    r.clear();
    expectCleared(r);
}

TEST(T5DeviceInfo, ParseTakesEverySixteenFields) {
    T5::T5DeviceInfo r;
    r.parse(fullInfo());
    // The two enum fields are kept as plain numbers: NET_TYPE_1 arrives as 1 and T5_STATE_BUSY as
    // 3.
    EXPECT_EQ(r.nettype, 1);
    EXPECT_EQ(r.state, 3);
    EXPECT_EQ(r.t5id, 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(r.name, "会议室 A");
    EXPECT_EQ(r.resolutions, "1920,1080;1280,720");
    EXPECT_EQ(r.resolution, "1280,720");
    EXPECT_EQ(r.imei, "356938035643809");
    EXPECT_EQ(r.sysversion, "sys 4.4");
    EXPECT_EQ(r.appversion, "app 2.1.0");
    EXPECT_EQ(r.ip, "192.0.2.7");
    EXPECT_EQ(r.mask, "255.255.255.0");
    EXPECT_EQ(r.gateway, "192.0.2.1");
    EXPECT_EQ(r.dns, "192.0.2.53");
    EXPECT_EQ(r.volume, -4);
    EXPECT_EQ(r.audioinput, 2);
    EXPECT_EQ(r.audiooutput, 3);
}

// Absent fields give the message's defaults, not the cleared record's: nettype 0, not 2.
TEST(T5DeviceInfo, AbsentFieldsGiveMessageDefaults) {
    T5::T5DeviceInfo r;
    r.parse(fullInfo());
    // Parsing into the already filled record shows that absent fields overwrite old values: the
    // name from the first message must be gone, not kept.
    r.parse(T5::User::GetT5InfoRsp());
    EXPECT_EQ(r.nettype, 0);
    EXPECT_EQ(r.t5id, 0u);
    EXPECT_TRUE(r.name.empty());
    EXPECT_EQ(r.audiooutput, 0);
}

TEST(T5DeviceInfo, TextsAreTheBytesThatArrived) {
    // 12 0A + "会议室A" in UTF-8 (three 3-byte characters and "A"), then 4A 02 FF FE: ip (field 9) as two
    // bytes that are no UTF-8 at all
    const QByteArray body = QByteArray::fromHex(
        "120A"
        "e4bc9a"
        "e8aeae"
        "e5aea4"
        "41"
        "4A02fffe");
    T5::User::GetT5InfoRsp m;
    ASSERT_TRUE(m.ParseFromArray(body.constData(), body.size()));
    T5::T5DeviceInfo r;
    r.parse(m);
    // The literal is split before the "A" because a hex escape takes in every hex digit that
    // follows it; written together, \xa4A would be read as one escape.
    EXPECT_EQ(r.name, std::string("\xe4\xbc\x9a\xe8\xae\xae\xe5\xae\xa4"
                                  "A"));
    EXPECT_EQ(QString::fromStdString(r.name), QStringLiteral(u"会议室A"));
    // A detour through QString would turn these two bytes into replacement characters, so equality
    // here shows that the raw bytes are stored.
    EXPECT_EQ(r.ip, std::string("\xff\xfe"));
}

TEST(T5DeviceInfoList, ParseGivesExactlyTheMessagesLists) {
    struct Case {
        const char* what;
        const char* hex;
        QVector<int> sound;
        QVector<int> microphone;
        int in;
        int out;
    };
    // In the bytes, 08 tags a sound entry, 10 a microphone, 18 the selected input and 20 the
    // selected output. The packed case sends the same lists as length-prefixed runs: 0A 02 00 02
    // is field 1 with two bytes, giving sound {0, 2}.
    const Case cases[] = {
        {"lists and both selections", "08 00 08 02 10 01 18 01 20 02", {0, 2}, {1}, 1, 2},
        {"no sound, no selections", "10 01", {}, {1}, 0, 0},
        {"duplicates kept, device order", "08 03 08 00 08 03", {3, 0, 3}, {}, 0, 0},
        {"packed", "0A 02 00 02 12 01 01", {0, 2}, {1}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray body = QByteArray::fromHex(QByteArray(c.hex).replace(' ', ""));
        T5::User::T5DeviceInfoList m;
        ASSERT_TRUE(m.ParseFromArray(body.constData(), body.size()));
        T5::T5DeviceInfoList r;
        r.parse(m);
        EXPECT_EQ(r.sound, c.sound);
        EXPECT_EQ(r.microphone, c.microphone);
        EXPECT_EQ(r.audioinput, c.in);
        EXPECT_EQ(r.audiooutput, c.out);
    }
}

TEST(T5DeviceInfoList, CopiesShareUntilWritten) {
    T5::T5DeviceInfoList source;
    source.sound = {0, 2};
    source.microphone = {1};
    source.audioinput = 1;
    T5::T5DeviceInfoList copy(source);
    // Must be checked before the append below, since the first write gives the copy its own
    // storage.
    EXPECT_TRUE(copy.sound.isSharedWith(source.sound));
    copy.sound.append(3);
    EXPECT_EQ(source.sound, (QVector<int>{0, 2}));
    EXPECT_EQ(copy.sound, (QVector<int>{0, 2, 3}));

    T5::T5DeviceInfoList assigned;
    // Assignment is separate from copy construction, so it gets its own check of sharing and of
    // the plain fields.
    assigned = source;
    EXPECT_TRUE(assigned.microphone.isSharedWith(source.microphone));
    EXPECT_EQ(assigned.audioinput, 1);
    // Writing through the non-const index operator detaches the vector first, so the source keeps
    // its {1}.
    assigned.microphone[0] = 9;
    EXPECT_EQ(source.microphone, (QVector<int>{1}));
}

}  // namespace

// A sender and a receiver declared as the device client's classes declare them: short type
// names inside the T5 namespace. Connections made from signature texts look the types up by
// those texts when they queue a call.
namespace T5 {
class RecordSender : public QObject {
    Q_OBJECT
signals:
    void info(T5DeviceInfo record);
    void list(T5DeviceInfoList record);
    void infos(QVector<T5DeviceInfo> records);
    // Spelled with the namespace on purpose: the signature text differs from that of list(), so
    // the type is looked up under its other name.
    void qualified(T5::T5DeviceInfoList record);
};

class RecordReceiver : public QObject {
    Q_OBJECT
public:
    std::string name;
    QVector<int> sound;
    // Holds the size of the last vector received, whereas the counter below counts calls.
    int infos = 0;
    int qualified = 0;
public slots:
    void onInfo(T5DeviceInfo record) { name = record.name; }
    void onList(T5DeviceInfoList record) { sound = record.sound; }
    void onInfos(QVector<T5DeviceInfo> records) { infos = records.size(); }
    void onQualified(T5::T5DeviceInfoList) { ++qualified; }
};
}  // namespace T5

namespace {

TEST(T5DeviceInfoMetaTypes, RecordsCrossQueuedConnections) {
    // QCoreApplication keeps a reference to argc, so the variable has to outlive the application
    // object.
    int argc = 1;
    char name[] = "t5";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Has to come before the connections: a queued connect by signature text fails when an
    // argument type is not registered under that text.
    T5::registerT5MetaTypes();
    for (const char* type : {"T5DeviceInfo", "T5DeviceInfoList", "T5::T5DeviceInfo", "T5::T5DeviceInfoList",
                             "QVector<T5DeviceInfo>", "QVector<T5::T5DeviceInfo>"})
        EXPECT_NE(QMetaType::type(type), int(QMetaType::UnknownType)) << type;

    T5::RecordSender sender;
    T5::RecordReceiver receiver;
    ASSERT_TRUE(QObject::connect(&sender, SIGNAL(info(T5DeviceInfo)), &receiver, SLOT(onInfo(T5DeviceInfo)),
                                 Qt::QueuedConnection));
    ASSERT_TRUE(QObject::connect(&sender, SIGNAL(list(T5DeviceInfoList)), &receiver,
                                 SLOT(onList(T5DeviceInfoList)), Qt::QueuedConnection));
    ASSERT_TRUE(QObject::connect(&sender, SIGNAL(infos(QVector<T5DeviceInfo>)), &receiver,
                                 SLOT(onInfos(QVector<T5DeviceInfo>)), Qt::QueuedConnection));
    ASSERT_TRUE(QObject::connect(&sender, SIGNAL(qualified(T5::T5DeviceInfoList)), &receiver,
                                 SLOT(onQualified(T5::T5DeviceInfoList)), Qt::QueuedConnection));

    T5::T5DeviceInfo info;
    info.name = "Room 1";
    T5::T5DeviceInfoList list;
    list.sound = {1, 2};
    emit sender.info(info);
    emit sender.list(list);
    emit sender.infos({info, info});
    // Queued calls carry copies taken at the emit. If they referred to these locals, the receiver
    // would see the new name and sound {1, 2, 7}.
    info.name = "changed after the emit";
    list.sound.append(7);

    // The queued calls run in order; the last one ends the loop, which is bounded in time.
    QEventLoop loop;
    // Connected after onQualified, so for the same emit the quit is queued behind the receiver's
    // call, and the receiver has run by the time the loop ends. Being queued also matters because
    // the emit precedes exec(); a direct quit at that point would have no effect.
    QObject::connect(&sender, &T5::RecordSender::qualified, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // If the quit never arrives, the loop still ends after 5 seconds and the checks below decide
    // the result, instead of the test hanging.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    emit sender.qualified(list);
    loop.exec();
    EXPECT_EQ(receiver.name, "Room 1");
    EXPECT_EQ(receiver.sound, (QVector<int>{1, 2}));
    EXPECT_EQ(receiver.infos, 2);
    EXPECT_EQ(receiver.qualified, 1);
}

}  // namespace

#include "T5DeviceInfoTest.moc"
