/*
 * Converts test bytes to and from hex, captures Qt's log output and lists the protocol messages
 * for table-driven tests. A capture swaps in its own message handler when constructed and puts the
 * former one back when destroyed; in between, each message is appended to a list that lines() and
 * has() read. That list and the saved handler are shared by the whole process, so only one capture
 * may live at a time.
 */
#include "t5/T5TestSupport.h"

#include <QtGlobal>

#include <cstdio>
#include <mutex>

namespace t5test {

QByteArray hex(const char* spaced) {
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

std::string hexOf(const std::string& bytes) {
    // Lower case without blanks: the bytes 08 2A give "082a".
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

namespace {
std::mutex g_lock;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

// Qt calls the handler in whichever thread logs, hence the lock. Text is not passed on to the
// former handler, so it does not show up in the normal output during a capture.
void keep(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines << text;
}
}  // namespace

DebugCapture::DebugCapture() {
    std::lock_guard<std::mutex> guard(g_lock);
    // Drops what an earlier capture left, so has() cannot match a line from a previous test.
    g_lines.clear();
    g_previous = qInstallMessageHandler(keep);
}

DebugCapture::~DebugCapture() {
    qInstallMessageHandler(g_previous);
}

QStringList DebugCapture::lines() const {
    std::lock_guard<std::mutex> guard(g_lock);
    // Returns a copy made under the lock, so callers can walk it while other threads go on
    // logging.
    return g_lines;
}

bool DebugCapture::has(const QString& prefix) const {
    for (const QString& l : lines())
        if (l.startsWith(prefix)) return true;
    return false;
}

// Hides the concrete message type M behind plain functions. MessageLite itself offers no
// unknown_fields(), so the last lambda casts back to M; it must only be given a message of the
// same kind, such as one from this entry's make.
template <class M>
MessageKind kind(const char* name, bool emptyParses) {
    return {name, [] { return std::unique_ptr<google::protobuf::MessageLite>(new M); }, emptyParses,
            [](const google::protobuf::MessageLite& m) { return static_cast<const M&>(m).unknown_fields(); }};
}

const std::vector<MessageKind>& messageKinds() {
    using namespace T5::User;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. T5DeviceInfoList in this list is the protobuf message from T5::User, not the
    // T5::T5DeviceInfoList that the service's signals carry.
    static const std::vector<MessageKind> kinds{
        kind<UserLoginReq>("UserLoginReq", false),
        kind<GetT5ControlReq>("GetT5ControlReq", false),
        kind<GetT5ControlRsp>("GetT5ControlRsp", false),
        kind<DropT5ControlReq>("DropT5ControlReq", false),
        kind<InviteT5ControlReq>("InviteT5ControlReq", false),
        kind<JoinMeetingReq>("JoinMeetingReq", false),
        kind<LeaveMeetingReq>("LeaveMeetingReq", false),
        kind<SetVolumeReq>("SetVolumeReq", false),
        kind<SetLayoutReq>("SetLayoutReq", false),
        kind<SwitchWindowReq>("SwitchWindowReq", false),
        kind<SyncChatMessageReq>("SyncChatMessageReq", false),
        kind<SyncChatWindowReq>("SyncChatWindowReq", false),
        kind<SyncWhiteBoardWindowReq>("SyncWhiteBoardWindowReq", false),
        kind<GetT5StateRsp>("GetT5StateRsp", false),
        kind<GetT5InfoRsp>("GetT5InfoRsp", true),
        kind<SyncT5StateReq>("SyncT5StateReq", false),
        kind<ToT5TipsReq>("ToT5TipsReq", false),
        kind<ControlT5SoundVideo>("ControlT5SoundVideo", false),
        kind<SetT5NameReq>("SetT5NameReq", false),
        kind<GetT5NameRsp>("GetT5NameRsp", false),
        kind<SetT5ResolutionReq>("SetT5ResolutionReq", false),
        kind<SetT5ResolutionRsp>("SetT5ResolutionRsp", false),
        kind<SetT5TimezoneReq>("SetT5TimezoneReq", false),
        kind<SetT5ZoomCameraReq>("SetT5ZoomCameraReq", true),
        kind<TestT5DeviceReq>("TestT5DeviceReq", false),
        kind<SetT5DeviceReq>("SetT5DeviceReq", true),
        kind<T5DeviceInfoList>("T5DeviceInfoList", true),
        kind<T5SoundDigitalReq>("T5SoundDigitalReq", true),
    };
    return kinds;
}

}  // namespace t5test
