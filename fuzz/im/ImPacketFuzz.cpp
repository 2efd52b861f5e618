// Packets arrive from the contact server: whatever the bytes, the header reader and the body
// parsers must stay inside the buffer they are given (libFuzzer hands an exact-size buffer).
// The input is read as a header, and parsed as each of the 24 messages that come from outside
// (replies, pushes, and the invitation and list bodies carried inside them). A header, and a
// body that parses, must read back to the same fields and bytes once written again.
#include <google/protobuf/stubs/logging.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Im.User.pb.h"
#include "im/ImPkgHeader.h"
#include "im/ImPkgHelper.h"

namespace {

using namespace Im::User;

template <typename T>
void parseAs(const uint8_t* data, size_t size) {
    T m;
    if (!m.ParseFromArray(data, int(size))) return;
    QByteArray once;
    if (!ImPkgHelper::serializePkgReqBody(&m, once)) abort();
    T again;
    if (!again.ParseFromArray(once.constData(), once.size())) abort();
    QByteArray twice;
    if (!ImPkgHelper::serializePkgReqBody(&again, twice) || twice != once) abort();
}

void readHeader(const uint8_t* data, size_t size) {
    const Im::ImPkgHeaderHelper* helper = Im::ImPkgHeaderHelper::instance();
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    Im::ImPkgHeader h;
    helper->deserialize(h, in);
    if (size < size_t(Im::ImPkgHeader::kSize)) return;
    QByteArray out;
    helper->serialize(h, out);
    if (out.size() != Im::ImPkgHeader::kSize || std::memcmp(out.constData(), data, out.size()) != 0) abort();
}

void quiet(google::protobuf::LogLevel, const char*, int, const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The runtime logs every refused body; at fuzzing speed that is only noise.
    google::protobuf::SetLogHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    readHeader(data, size);
    parseAs<UserLoginRsp>(data, size);
    parseAs<UserKickReq>(data, size);
    parseAs<UserQueryIdRsp>(data, size);
    parseAs<UserGetInfoRsp>(data, size);
    parseAs<UserStateInfos>(data, size);
    parseAs<FriendImportRsp>(data, size);
    parseAs<FriendGetRelationRsp>(data, size);
    parseAs<FriendModRelationRsp>(data, size);
    parseAs<FriendGetInfoRsp>(data, size);
    parseAs<FriendModInfoRsp>(data, size);
    parseAs<FriendGetListRsp>(data, size);
    parseAs<GroupCreateRsp>(data, size);
    parseAs<GroupModUserRsp>(data, size);
    parseAs<GroupGetInfoRsp>(data, size);
    parseAs<GroupGetMemberRsp>(data, size);
    parseAs<GroupGetListRsp>(data, size);
    parseAs<IMMsgData>(data, size);
    parseAs<IMMsgDataList>(data, size);
    parseAs<MsgGetUnreadRsp>(data, size);
    parseAs<MsgGetNotifyRsp>(data, size);
    parseAs<RecentGetContactRsp>(data, size);
    parseAs<MeetingInviteReq>(data, size);
    parseAs<MeetingInviteRsp>(data, size);
    parseAs<MeetingModUserRsp>(data, size);
    return 0;
}
