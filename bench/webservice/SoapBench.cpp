// Reading a getRoominfo answer of 10000 rooms (time and heap, against TinyXML parsing the same
// bytes), and calls per second on loopback against the spyne peer (against python3-zeep
// calling the same peer in the same run).
#include <malloc.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "support/TestSupport.h"
#include "webservice/schema/KvServiceSchema.h"

namespace {

// The answer's pageSize and tatolCount carry the same number as literal text, so change them along
// with this.
constexpr int kRooms = 10000;

// A SOAP 1.1 answer as the service sends it: every room with all fifteen members.
std::string roomsAnswer() {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:k=\"http://webservice.kvmeeting.korvani.com\""
        " xmlns:r=\"http://response.webservice.kvmeeting.korvani.com\" "
        "xmlns:v=\"http://vo.webservice.kvmeeting.korvani.com\">"
        "<soap:Body><k:getRoominfoResponse><k:out><r:code>0</r:code><r:page><v:pageCount>1</"
        "v:pageCount><v:pageNo>1"
        "</v:pageNo><v:pageSize>10000</v:pageSize><v:tatolCount>10000</v:tatolCount></r:page><r:rooms>";
    // The index goes into the URL, login number, id and name, so the rooms differ: room 5 gets
    // 880005 as its loginRoomNo.
    for (int i = 0; i < kRooms; ++i) {
        std::string n = std::to_string(i);
        body += "<v:RoominfoVO><v:attendURL>http://m.example/j/" + n +
                "</v:attendURL><v:attendUserCount>4</v:attendUserCount><v:curUserCount>3</v:curUserCount>"
                "<v:hopeEndTime>2024-05-01 10:00:00</v:hopeEndTime><v:hopeStartTime>2024-05-01 "
                "09:00:00</v:hopeStartTime>"
                "<v:loginRoomNo>" +
                std::to_string(880000 + i) +
                "</v:loginRoomNo><v:maxUserCount>25</v:maxUserCount>"
                "<v:realEndTime>2024-05-01 09:58:00</v:realEndTime><v:realStartTime>2024-05-01 "
                "09:01:00</v:realStartTime>"
                "<v:roomDesc>weekly review</v:roomDesc><v:roomId>" +
                n + "</v:roomId><v:roomName>Room " + n +
                "</v:roomName><v:roomType>1</v:roomType><v:status>1</v:status><v:timeZoneCode>UTC+08:00</"
                "v:timeZoneCode>"
                "</v:RoominfoVO>";
    }
    body += "</r:rooms></k:out></k:getRoominfoResponse></soap:Body></soap:Envelope>";
    return body;
}

// Bytes in malloc blocks currently in use, for the whole process. Callers take the difference of
// two readings, so whatever else allocates in between is counted too.
size_t heapInUse() {
    return mallinfo2().uordblks;
}

// The heap is read while `doc` still holds its tree. The returned time is computed before the
// destructor runs, so freeing the tree is not counted, just as the SOAP side stops its clock
// before destroy().
double tinyXmlSeconds(const std::string& xml, size_t* heap) {
    auto start = std::chrono::steady_clock::now();
    size_t before = heapInUse();
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    *heap = heapInUse() - before;
    benchmark::DoNotOptimize(doc.RootElement());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadRooms(benchmark::State& state) {
    const std::string xml = roomsAnswer();
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    kvsoap::applyServiceModes(&proxy);
    double soapSeconds = 0, baseSeconds = 0;
    size_t soapHeap = 0, baseHeap = 0;
    for (auto _ : state) {
        // Reading uses the stream up, so each iteration needs a new one. It copies the text before
        // the clock and the first heap reading.
        std::istringstream in(xml);
        proxy.is = &in;
        _ns1__getRoominfoResponse resp;
        auto start = std::chrono::steady_clock::now();
        size_t before = heapInUse();
        int rc = proxy.recv_getRoominfo(&resp);
        // Taken before destroy(), while the rooms just read are still allocated.
        soapHeap = heapInUse() - before;
        soapSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The pointers are tested from the outside in, so none is followed while null. The count
        // has to match as well, or a partly read answer would pass as a fast one.
        if (rc != SOAP_OK || !resp.out || !resp.out->rooms || resp.out->rooms->__sizeRoominfoVO != kRooms) {
            state.SkipWithError("the answer did not read");
            break;
        }
        // The stream dies at the end of this iteration, so the proxy must let go of it first.
        // destroy() then frees the objects read into `resp`, which must not be used after it.
        proxy.is = nullptr;
        proxy.destroy();
        // Keeps TinyXML out of the benchmark's own time; its seconds reach the counters through
        // its own clock.
        state.PauseTiming();
        baseSeconds += tinyXmlSeconds(xml, &baseHeap);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
    state.counters["heap_bytes"] = double(soapHeap);
    state.counters["tinyxml_heap_bytes"] = double(baseHeap);
    // Below 1 means the proxy is faster: 0.5 s against 1.0 s gives 0.5. The times are sums over
    // the iterations, while the heap figures come from the last one.
    state.counters["time_vs_tinyxml"] = baseSeconds > 0 ? soapSeconds / baseSeconds : 0;
    state.counters["heap_vs_tinyxml"] = baseHeap > 0 ? double(soapHeap) / double(baseHeap) : 0;
}
BENCHMARK(BM_ReadRooms)->Unit(benchmark::kMillisecond);

void BM_CallsAgainstSpyne(benchmark::State& state) {
    constexpr int kCalls = 200;
    constexpr int kPageSize = 10;
    const std::string source = KV_SOURCE_DIR;
    const std::string wsdl = source + "/src/webservice/schema/kvService.wsdl";
    kvtest::TempDir dir;
    int port = kvtest::freeLoopbackPort();
    kvtest::PeerProcess server(
        {"/usr/bin/python3", source + "/service/servers/soap_service.py", std::to_string(port), wsdl},
        dir.file("server.log"));
    // The interpreter needs time to start, so the first call has to wait until the port accepts
    // connections; after 20 s the case gives up.
    if (!kvtest::waitFor([port] { return kvtest::tcpPortOpen(port); }, std::chrono::seconds(20))) {
        state.SkipWithError("the spyne peer did not start");
        return;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/kvmeetingApi/kvService";
    kvServiceHttpBindingProxy proxy(url.c_str(), kvsoap::kInputMode);
    kvsoap::applyServiceModes(&proxy);
    // gSOAP reads positive values as seconds.
    proxy.connect_timeout = proxy.send_timeout = proxy.recv_timeout = 7;
    char search[] = "bench", key[] = "KEY";
    double oursSeconds = 0, zeepSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            _ns1__getRoominfo req;
            // Sets the members to their defaults, so it has to come before the assignments below
            // or it would undo them.
            req.soap_default(&proxy);
            req.searchName = search;
            req.keyCode = key;
            req.pageNo = i;
            req.pageSize = kPageSize;
            _ns1__getRoominfoResponse resp;
            if (proxy.getRoominfo(&req, &resp) != SOAP_OK || !resp.out || !resp.out->rooms) {
                state.SkipWithError("a call failed");
                return;
            }
            // Frees what this call allocated, so 200 answers do not pile up in the proxy. It must
            // follow the test above, which still looks into `resp`.
            proxy.destroy();
        }
        oursSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        kvtest::PeerProcess zeep({"/usr/bin/python3", source + "/bench/webservice/zeep_client.py", wsdl, url,
                                  std::to_string(kCalls), std::to_string(kPageSize)},
                                 dir.file("zeep.out"));
        // The output is read after the client has exited, so the number in it is complete. The
        // exit is polled every 20 ms for up to 120 s.
        kvtest::waitFor([&] { return !zeep.running(); }, std::chrono::seconds(120),
                        std::chrono::milliseconds(20));
        std::ifstream out(dir.file("zeep.out"));
        double seconds = 0;
        out >> seconds;
        // An empty file, or one that does not start with a number, leaves 0 here, which would
        // otherwise end up as a divisor in the counters.
        if (seconds <= 0) {
            state.SkipWithError("the zeep client failed");
            return;
        }
        // This is the time the client printed, not the lifetime of its process.
        zeepSeconds += seconds;
        state.ResumeTiming();
    }
    // Two iterations of 200 calls make 400; in 4 s that is 100 calls per second.
    double n = double(state.iterations()) * kCalls;
    state.counters["calls_per_s"] = n / oursSeconds;
    state.counters["zeep_calls_per_s"] = n / zeepSeconds;
    // Both sides make the same number of calls, so the time ratio is the speed ratio; above 1 the
    // proxy is faster.
    state.counters["ratio_vs_zeep"] = zeepSeconds / oursSeconds;
}
// Wall time, because most of a call can pass waiting for the peer, which this process's CPU time
// would not show.
BENCHMARK(BM_CallsAgainstSpyne)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
