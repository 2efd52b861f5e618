// Relay packets come from the relay server: whatever the bytes, decoding a header and
// dispatching a packet must stay inside the buffers given (libFuzzer hands an exact-size
// buffer) and never crash, for every routed command.
//
// The input is a header (up to 30 bytes, decoded as it stands, short input included) and the
// rest is the body. The packet is dispatched as it came, then once per routed command with
// the packet id of a waiting callable of that command's table, so that every body parser and
// every callable runs on the same bytes.
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

#include "T5.User.pb.h"
#include "t5/T5CallbackContainer.h"
#include "t5/T5DeviceInfo.h"
#include "t5/T5PkgHeader.h"
#include "t5/T5Shell.h"

namespace {

// Reads what the pushes carry, as the hub's receivers would.
class ReadingShell : public T5::T5Shell {
public:
    uint64_t sum = 0;
    void t5StateChanged(uint64_t t5Id, T5::Base::T5StateType type) override { sum += t5Id + uint64_t(type); }
    void syncT5DeviceList(uint64_t t5id, T5::T5DeviceInfoList& rsp) override {
        sum += t5id + uint64_t(rsp.audioinput) + uint64_t(rsp.audiooutput);
        for (int v : rsp.sound) sum += uint64_t(v);
        for (int v : rsp.microphone) sum += uint64_t(v);
    }
    void microphoneSoundDigital(uint64_t t5id, uint32_t digital) override { sum += t5id + digital; }
    void t5lostConnect() override {}
    void meetingEnd() override {}
    QString t5ServiceAddr() override { return QString(); }
    QSqlDatabase* korvaniDb() override { return nullptr; }
    QString getCurUserName() override { return QString(); }
    void infomation(int, const QString&, const QString&) override {}
    void stopMeetingLoading() override {}
};

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The debug lines are formatted (raw body bytes included) and then dropped.
ReadingShell* setUp() {
    qInstallMessageHandler(quiet);
    static ReadingShell shell;
    return &shell;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ReadingShell* shell = setUp();
    const int headerBytes = size < size_t(T5::kT5PkgHeaderSize) ? int(size) : T5::kT5PkgHeaderSize;
    // Copies, so that a read past the end lands outside the fuzzer's buffer and is caught.
    const QByteArray headerBytesCopy(reinterpret_cast<const char*>(data), headerBytes);
    const QByteArray body(reinterpret_cast<const char*>(data) + headerBytes, int(size) - headerBytes);
    T5::T5PkgHeader header;
    T5::T5PkgHeaderHelper::deserialize(headerBytesCopy, &header);

    T5::T5CallbackContainer container;
    container.setShell(shell);
    uint64_t sum = 0;
    T5::T5DeviceInfo info;
    T5::T5DeviceInfoList list;
    const int64_t status = container.addStatusCallback([&](T5::T5ResponeStatus s) { sum += uint64_t(s); });
    const int64_t control = container.addGetT5ControlCallback(
        [&](T5::T5ResponeStatus s, T5::User::GetT5ControlRsp m, uint32_t session, uint32_t server) {
            sum += uint64_t(s) + m.t5id() + uint64_t(m.state()) + session + server;
        });
    const int64_t state = container.addGetT5StateCallback(
        [&](T5::T5ResponeStatus s, T5::User::GetT5StateRsp m) { sum += uint64_t(s) + m.t5id() + m.valid(); });
    const int64_t infoId = container.addGetT5InfoCallback([&](T5::T5ResponeStatus, T5::User::GetT5InfoRsp m) {
        info.parse(std::move(m));
        sum += info.name.size() + info.dns.size();
    });
    const int64_t name = container.addGetT5NameCallback(
        [&](T5::T5ResponeStatus, T5::User::GetT5NameRsp m) { sum += m.name().size(); });
    const int64_t resolution = container.addSetT5ResolutionCallback(
        [&](T5::T5ResponeStatus, T5::User::SetT5ResolutionRsp m) { sum += m.resolution().size(); });
    const int64_t setDevice = container.addSetT5DeviceInfoListCallback(
        [&](T5::T5ResponeStatus, T5::User::T5DeviceInfoList m) { list.parse(std::move(m)); });
    const int64_t getDevice = container.addGetT5deviceInfoListCallback(
        [&](T5::T5ResponeStatus, T5::User::T5DeviceInfoList m) { list.parse(std::move(m)); });

    container.call(header, body);
    const struct {
        uint16_t command;
        int64_t id;
    } routes[] = {{3, status}, {273, control},    {319, infoId},    {327, state},
                  {331, name}, {333, resolution}, {341, setDevice}, {343, getDevice},
                  {320, 0},    {344, 0},          {346, 0}};
    for (const auto& r : routes) {
        T5::T5PkgHeader h = header;
        h.command = r.command;
        h.packetid = uint32_t(r.id);
        container.call(h, body);
    }
    volatile uint64_t sink = sum + shell->sum + uint64_t(list.sound.size());
    (void)sink;
    return 0;
}
