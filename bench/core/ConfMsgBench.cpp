// Conference messages per second, both ways, with the heap allocations each message costs:
//   send:    build + pack + Send of a 6509 state notice (~90 bytes, plain) and of a 6523
//            group-room creation with 500 members (~23 KB of text, compressed);
//   receive: ProcessMsg (inflate + parse + dispatch) of a 6609 state notice (~90 bytes) and
//            of a 6603 member list of 500 users (~58 KB of text, compressed). A list of 500
//            online participants (6602) does not fit one message: its required fields alone
//            take about 78 KB, so servers send it in parts.
// The baseline, measured in the same iterations, is TinyXML alone on the same text: printing
// the built element (send) or parsing the text (receive), so "ratio" is what framing, zlib,
// the field rules and the dispatch cost on top of the XML library.
#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/RecordingSessionManager.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "core/protocol/IConfMsgReadCallback.h"

#include "../support/AllocationCounter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes every payload and keeps nothing.
class CountingSessionManager : public kvtest::RecordingSessionManager {
public:
    // Summed over the whole run; RunSend divides it by the iterations to get bytes_per_msg.
    uint64_t bytes = 0;
    // Reports success without reading the buffer, so no transport cost enters the send figures.
    HRESULT Send(uint16_t, char*, uint32_t length) override {
        bytes += length;
        return S_OK;
    }
};

// The totals prove to RunReceive that a message got through parsing to a callback. The member list
// is counted in users, the state notice in states.
class NullCallback : public IConfMsgReadCallback {
public:
    uint64_t users = 0;
    uint64_t states = 0;
    void OnUserEnter(std::vector<RoomUserInfo>& list) override { users += list.size(); }
    void OnUserVideoState(uint32_t, std::map<uint32_t, VideoChannel>& channels) override {
        states += channels.size();
    }
};

std::list<GroupRoomInfo> FiveHundredMembers() {
    std::list<GroupRoomInfo> rooms;
    for (int r = 0; r < 5; ++r) {
        GroupRoomInfo room;
        room.Theme = L"Group " + std::to_wstring(r + 1);
        room.MaxUserCount = 100;
        room.EnableJoin = room.EnableLeave = 1;
        // Indexing creates the member. IDs run on from room to room without overlap: r = 2, u = 5
        // gives 1205, and the last one is 1499. The first member of each room gets Right 3, the
        // others 0.
        for (uint32_t u = 0; u < 100; ++u) room.Users[1000 + r * 100 + u].Right = u == 0 ? 3 : 0;
        rooms.push_back(room);
    }
    return rooms;
}

std::string StateNoticeText() {
    // 88 characters, so Frame sends it uncompressed.
    return "<cmd id=\"6609\"><UserID val=\"1002\" /><Video><ID val=\"1\" /><State val=\"2\" /></Video></cmd>";
}

std::string OfflineListText() {
    std::string text = "<cmd id=\"6603\">";
    // IDs run from 101 to 600, always three digits, so each User element is 116 characters long
    // and the whole text 58,021.
    for (int i = 1; i <= 500; ++i) {
        const std::string id = std::to_string(100 + i);
        text += "<User><UserID val=\"" + id + "\" /><Right val=\"0\" /><UserLevel val=\"1\" /><Name val=\"u" +
                id + "\" /><DisplayName val=\"U" + id + "\" /></User>";
    }
    return text + "</cmd>";
}

// Builds a payload as ProcessMsg takes it: one flag byte, 0 for plain or 1 for zlib, then the
// body. A text of 256 bytes still goes plain, one of 257 is compressed. The 88-character state
// notice becomes 89 bytes.
std::vector<uint8_t> Frame(const std::string& text) {
    std::vector<uint8_t> payload(1 + text.size());
    if (text.size() <= 256) {
        payload[0] = 0;
        std::memcpy(payload.data() + 1, text.data(), text.size());
        return payload;
    }
    // compressBound gives the largest size the output can reach, so compress cannot run out of
    // room; the extra byte is for the flag.
    payload.resize(1 + compressBound(static_cast<uLong>(text.size())));
    // Goes in as the space after the flag byte and comes back as the compressed length, which the
    // last resize uses to cut off the unused tail.
    uLongf n = payload.size() - 1;
    compress(payload.data() + 1, &n, reinterpret_cast<const Bytef*>(text.data()),
             static_cast<uLong>(text.size()));
    payload[0] = 1;
    payload.resize(1 + n);
    return payload;
}

// Times write, which gets the processor, and baseline, which builds and prints the same kind of
// message with TinyXML alone. Running them in turn within one iteration exposes both to the same
// machine conditions. The library's own time per iteration covers the two together, so the
// counters are what tells them apart.
template <typename Write, typename Baseline>
void RunSend(benchmark::State& state, Write write, Baseline baseline) {
    CountingSessionManager session;
    CConfMsgProcessor processor;
    processor.Init(&session);
    processor.SetSessionID(7);
    double fullNs = 0, baseNs = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t a0 = kvbench::allocationCount();
        const auto t0 = Clock::now();
        write(processor);
        const auto t1 = Clock::now();
        // Taken before baseline runs, so TinyXML's own allocations there are not charged to the
        // message.
        allocations += kvbench::allocationCount() - a0;
        baseline();
        const auto t2 = Clock::now();
        fullNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    // 1,000 messages in 5,000,000 ns make 200,000 per second. Only the time spent in write counts.
    state.counters["msgs_per_s"] = fullNs > 0 ? n * 1e9 / fullNs : 0;
    state.counters["allocs_per_msg"] = static_cast<double>(allocations) / n;
    state.counters["bytes_per_msg"] = static_cast<double>(session.bytes) / n;
    state.counters["ratio"] = baseNs > 0 ? fullNs / baseNs : 0;
}

// Frames the text once, outside the loop, and passes the same buffer in every iteration, so
// ProcessMsg has to leave it unchanged.
void RunReceive(benchmark::State& state, const std::string& text) {
    CountingSessionManager session;
    CConfMsgProcessor processor;
    processor.Init(&session);
    NullCallback callback;
    std::vector<uint8_t> payload = Frame(text);
    double fullNs = 0, baseNs = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t a0 = kvbench::allocationCount();
        const auto t0 = Clock::now();
        processor.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()), &callback);
        const auto t1 = Clock::now();
        allocations += kvbench::allocationCount() - a0;
        // Built after t1, so its cost belongs to the baseline. It is destroyed at the end of the
        // iteration, after t2, so freeing the tree is not in baseNs.
        TiXmlDocument doc;
        // Parses the original text, not the payload, so inflating counts only on the processor's
        // side.
        doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        benchmark::DoNotOptimize(doc.RootElement());
        const auto t2 = Clock::now();
        fullNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // A message dropped on the way would look very fast, so a run in which neither callback
    // counted anything is reported as an error. One sum is enough, as each run uses a single kind
    // of message.
    if (callback.users + callback.states == 0) state.SkipWithError("the message was not dispatched");
    const double n = static_cast<double>(state.iterations());
    state.counters["msgs_per_s"] = fullNs > 0 ? n * 1e9 / fullNs : 0;
    state.counters["allocs_per_msg"] = static_cast<double>(allocations) / n;
    state.counters["payload_bytes"] = static_cast<double>(payload.size());
    state.counters["ratio"] = baseNs > 0 ? fullNs / baseNs : 0;
}

void BM_SendStateNotice(benchmark::State& state) {
    RunSend(
        state, [](CConfMsgProcessor& p) { p.WriteUserVideoState(1002, 1, 2); },
        [] {
            TiXmlElement cmd("cmd");
            cmd.SetAttribute("id", 6509);
            TiXmlElement* user = new TiXmlElement("UserID");
            user->SetAttribute("val", 1002);
            // LinkEndChild hands the child to its parent, so destroying cmd frees the whole tree.
            // That happens inside the lambda and is part of the baseline's time.
            cmd.LinkEndChild(user);
            TiXmlElement* video = new TiXmlElement("Video");
            TiXmlElement* id = new TiXmlElement("ID");
            id->SetAttribute("val", 1);
            video->LinkEndChild(id);
            TiXmlElement* st = new TiXmlElement("State");
            st->SetAttribute("val", 2);
            video->LinkEndChild(st);
            cmd.LinkEndChild(video);
            std::string out;
            // Streaming into a string prints the element without line breaks or indentation.
            out << cmd;
            benchmark::DoNotOptimize(out.data());
        });
}

void BM_SendFiveHundredMembers(benchmark::State& state) {
    // Built once, outside the timing. Both lambdas hold it by reference, which is sound because
    // RunSend returns before it goes away.
    std::list<GroupRoomInfo> rooms = FiveHundredMembers();
    RunSend(
        state, [&rooms](CConfMsgProcessor& p) { p.WriteCreateGroupRoom(rooms); },
        [&rooms] {
            TiXmlElement cmd("cmd");
            cmd.SetAttribute("id", 6523);
            for (const GroupRoomInfo& room : rooms) {
                TiXmlElement* r = new TiXmlElement("RoomInfo");
                // Three elements per member make 1,500, and with five RoomInfo and the cmd the
                // tree has 1,506.
                for (const auto& member : room.Users) {
                    TiXmlElement* u = new TiXmlElement("User");
                    TiXmlElement* id = new TiXmlElement("ID");
                    id->SetAttribute("val", static_cast<int>(member.first));
                    u->LinkEndChild(id);
                    TiXmlElement* right = new TiXmlElement("Right");
                    right->SetAttribute("val", member.second.Right);
                    u->LinkEndChild(right);
                    r->LinkEndChild(u);
                }
                cmd.LinkEndChild(r);
            }
            std::string out;
            out << cmd;
            benchmark::DoNotOptimize(out.data());
        });
}

// The payload is plain, so this run shows parsing and dispatch without zlib.
void BM_ReceiveStateNotice(benchmark::State& state) {
    RunReceive(state, StateNoticeText());
}

// Far above Frame's limit of 256 bytes, so this run includes inflating.
void BM_ReceiveFiveHundredUsers(benchmark::State& state) {
    RunReceive(state, OfflineListText());
}

}  // namespace

BENCHMARK(BM_SendStateNotice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendFiveHundredMembers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceiveStateNotice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceiveFiveHundredUsers)->Unit(benchmark::kMicrosecond);
// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
