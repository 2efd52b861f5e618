// The contact client's framing and dispatch fed whatever a server might send, cut into
// arbitrary pieces: whatever the bytes, the reader stays inside what it was given, refuses a
// body over its bound, and every waiting request is answered at most once.
//
// Input: byte 0 chooses how the rest is cut (0: whole; otherwise pieces of 1 to 64 bytes from
// a generator seeded with it); the rest is the stream. Each run starts a fresh client with one
// request of every answered kind waiting, packet ids 0 to 18 in this order: 257, 259, 263, 265,
// 271, 513, 515, 517, 519, 523, 769, 777, 779, 781, 1025, 1033, 1037, 1039, 3 (the heartbeat).
// Seeds: make_corpus.py (im_client_seeds.py).
#include <QBuffer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ImFuzzProcess.h"
#include "im/ImMicroservice.h"

namespace {

int g_near = -1;  // the client's end of one loopback connection, handed to each run as a copy
int g_far = -1;

void openLoopbackPair() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0) abort();
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    g_near = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(g_near, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) abort();
    g_far = accept(listener, nullptr, nullptr);
    close(listener);
}

// Counts the answers of one request; a second one is a fault.
struct Once {
    int calls = 0;
    void hit() {
        if (++calls > 1) abort();
    }
};

void registerWaiting(ImMicroservice& c, Once* once) {
    using namespace Im::Base;
    int i = 0;
    auto cb = [&]() {
        Once* o = &once[i++];
        return [o](Im::ImResponseStatus, auto...) { o->hit(); };
    };
    c.userLoginReq("t", DEVICE_TYPE_3, false, cb());
    c.userLoginOutReq(DEVICE_TYPE_3, 1, cb());
    c.queryUserIdByEmail({"a@b"}, cb());
    c.queryUserInfo(cb());
    c.getUserState({1}, cb());
    c.friendImportReq({}, false, cb());
    c.queryFriendRelation(cb());
    c.modifyFriendRelation({1}, FRIEND_STATE_TYPE_1, cb());
    c.queryFriendInfo({1}, cb());
    c.getFriendList(0, 0, 100, 0, cb());
    c.createGroupReq("g", GROUP_TYPE_0, {1}, cb());
    c.getGroupInfo(1, cb());
    c.getGroupMember(1, 0, cb());
    c.getGroupList(0, cb());
    c.sendChatMessage(Im::ChatMsgData(), cb());
    c.getUnreadMessage(cb());
    c.getChatMessage(Im::IM_MSG_SOURCE_0, 1, 0, 10, cb());
    c.getNotifyMessage(Im::IM_MSG_SOURCE_0, 0, 0, 10, cb());
    c.slt_loseHeartbeat();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    imfuzz::startQuietProcess(argc, argv);
    openLoopbackPair();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    auto client = std::make_unique<ImMicroservice>();
    // Small enough for the fuzzer to reach, large enough for every seed.
    client->setMaxBodyLength(1u << 16);
    if (!client->getTcpSock()->setSocketDescriptor(dup(g_near))) abort();
    Once once[18];
    registerWaiting(*client, once);

    uint32_t state = data[0];
    const char* stream = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    QByteArray pending;
    while (left > 0) {
        size_t piece = left;
        if (state != 0) {
            state = state * 1103515245u + 12345u;
            piece = std::min(left, size_t(1 + (state >> 16) % 64));
        }
        pending.append(stream, int(piece));
        stream += piece;
        left -= piece;
        QBuffer in(&pending);
        in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        client->processIncoming(in);
        const qint64 taken = in.pos();
        in.close();
        pending.remove(0, int(taken));
        // A framing fault ends the connection; what follows it is never read.
        if (client->getTcpSock()->state() != QAbstractSocket::ConnectedState) break;
    }
    return 0;
}
