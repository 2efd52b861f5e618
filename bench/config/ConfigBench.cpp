// Loading and saving a realistic "config.xml" (the product's settings and every user
// section, lists filled), against plain TinyXML loading and saving the same document in the
// same run. SaveConfig also reports how many times it wrote the file (the goal is one).
#include "core/config/ConfConfig.h"
#include "keystone/baselib/WStringConvert.h"
#include "platform/AtomicFile.h"
#include "platform/CredentialStore.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Copies byte by byte, so it is right only for ASCII, which the temporary folder's path is. A
// multi-byte UTF-8 character would come out as several wide characters.
std::wstring wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// The product's settings as an installation ships them.
std::string productRoot() {
    std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n";
    const char* keys[] = {"GroupName", "ProductName", "BuildNum", "Version", "ProductID", "AdConfig"};
    // Each element's text repeats its own name, so Version becomes <Version>Korvani
    // Version</Version>.
    for (const char* k : keys) root += std::string("    <") + k + ">Korvani " + k + "</" + k + ">\n";
    const char* numbers[] = {"ProductSeries",  "ClientType",         "ClientLimit",     "TerminalType",
                             "ClientMode",     "DownloadBitrate",    "FrontSrvAppID",   "RoomAppID",
                             "InitWndMode",    "MaxVideoSplitCount", "MaxFrameRate",    "MaxVideoWidth",
                             "MaxVideoHeight", "MaxVideoBitrate",    "MaxMediaBitrate", "EnableAudio",
                             "EnableVideo",    "EnableWB",           "EnableWEB",       "EnableVNC",
                             "EnableMedia",    "EnableChat",         "EnableFile",      "EnableVote"};
    for (const char* k : numbers) root += std::string("    <") + k + ">1</" + k + ">\n";
    root += "    <DefaultServerList>\n";
    for (int i = 0; i < 4; ++i) root += "        <Server>10.0.0." + std::to_string(i + 1) + "</Server>\n";
    root +=
        "        <WebServices>http://ws.example.test/kvmeetingApi/kvService</WebServices>\n"
        "        <T5Services>t5.example.test:7000</T5Services>\n"
        "        <ImServices>im.example.test:7100</ImServices>\n    </DefaultServerList>\n"
        "    <AppCustomParam>\n";
    // Eight name and value pairs, p0 with v0 up to p7 with v7.
    for (int i = 0; i < 8; ++i)
        root += "        <Param>\n            <Name>p" + std::to_string(i) + "</Name>\n            <Value>v" +
                std::to_string(i) + "</Value>\n        </Param>\n";
    root += "    </AppCustomParam>\n    <ThirdLogin>\n";
    for (const char* name : {"Google", "Facebook"}) {
        root += "        <Third>\n            <ThirdName>" + std::string(name) + "</ThirdName>\n";
        // Seven elements for each of the two logins, 14 in all, with the login's name and the key
        // in the value so that no two are alike.
        for (const char* k :
             {"ClientID", "ClientSecret", "Scope", "RedirectUrl", "OAuthUrl", "TokenUrl", "ResultUrl"})
            root += std::string("            <") + k + ">https://auth.example.test/" + name + "/" + k + "</" +
                    k + ">\n";
        root += "        </Third>\n";
    }
    return root + "    </ThirdLogin>\n</root>\n";
}

// A temporary folder holding the realistic file, made once by the configuration itself.
class Fixture {
public:
    Fixture() {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/kvbench-config-XXXXXX";
        dir_ = mkdtemp(tmpl);
        // Set before the first open(), so that home folder lookups made from here on lead into the
        // temporary folder.
        platform::setHomeDirOverride(dir_);
        FILE* f = std::fopen(file().c_str(), "w");
        const std::string root = productRoot();
        std::fwrite(root.data(), 1, root.size(), f);
        // Closing flushes the buffered text, which has to be on disk before open() loads the file.
        std::fclose(f);
        auto config = open();
        LoginParam login;
        // Reading first fills the struct with the configuration's current values, so the write
        // below changes only the fields set here. The media section is handled the same way, while
        // the captions start from a default struct.
        config->ReadLoginParam(login);
        for (int i = 0; i < 10; ++i) {
            login.ServerAddrList.push_back(L"server" + std::to_wstring(i) + L".example.test");
            login.UserNameList.push_back(L"user" + std::to_wstring(i) + L"@example.test");
            login.NickNameList.push_back(L"Nick " + std::to_wstring(i));
        }
        login.SavePwd = 1;
        login.UserPwd = "secret";
        config->WriteLoginParam(login);
        CaptionParam caption;
        for (int i = 0; i < 10; ++i) caption.SubTitles.push_back(L"Subtitle line " + std::to_wstring(i));
        config->WriteCaptionParam(caption);
        MediaShareParam media;
        config->ReadMediaShareParam(media);
        for (int i = 0; i < 20; ++i)
            media.PlayList.push_back(L"/home/user/Videos/clip" + std::to_wstring(i) + L".mp4");
        config->WriteMediaShareParam(media);
        // This configuration object dies with the constructor and open() builds a new one each
        // time, so the filled sections have to be on disk by now.
        config->SaveUIConfig();
        config->SaveConfig();
    }
    // Runs at process exit, because the one Fixture is a function static. The error_code overload
    // keeps a failed removal from throwing out of the destructor.
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        platform::setHomeDirOverride("");
    }
    std::string file() const { return dir_ + "/config.xml"; }
    // Builds a new configuration on every call, with the paths set before it initialises and
    // loads. The result holds a pointer to store_, so it must not outlive the fixture. Loading
    // prints to stdout, so the benchmarks call this under QuietStdout.
    std::unique_ptr<CConfConfig> open() {
        auto config = std::make_unique<CConfConfig>(&store_);
        config->SetConfigPath(wide(dir_ + "/"), wide(dir_));
        config->InitConfig();
        config->LoadConfig(nullptr);
        return config;
    }

private:
    std::string dir_;
    platform::SyntheticCredentialStore store_;
};

// The static is built on the first call and shared by every benchmark here, so the folder is
// prepared once per run.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// LoadConfig prints the file names it reads; keep them out of the benchmark's report.
class QuietStdout {
public:
    // Works on descriptor 1 itself, so it silences everything written to stdout, whichever stream
    // it comes through. The flush first sends text already buffered to the real output. Descriptor
    // 1 keeps /dev/null open after null is closed.
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        // Flushed while descriptor 1 still points to /dev/null; after the dup2 the muted text
        // would land in the report.
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

// Mean nanoseconds of one call, over at least 100 ms.
double meanNs(const std::function<void()>& fn) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int64_t n = 0;
    // The body runs before the first check, so n is at least 1 and the division below is sound. A
    // call of 30 ms runs four times, as 90 ms is still under the limit and 120 ms is not.
    do {
        fn();
        ++n;
    } while (Clock::now() - start < std::chrono::milliseconds(100));
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(n);
}

void tinyLoad() {
    TiXmlDocument doc;
    doc.LoadFile(fixture().file().c_str(), TIXML_ENCODING_UTF8);
    benchmark::DoNotOptimize(doc.RootElement());
}

void BM_TinyXmlLoad(benchmark::State& state) {
    for (auto _ : state) tinyLoad();
    // Total bytes parsed, from which the library derives bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(fixture().file())));
}

void BM_LoadConfig(benchmark::State& state) {
    // Measured before the state loop, so it stays out of the library's own timing, and before
    // stdout is muted.
    const double baseline = meanNs(tinyLoad);
    QuietStdout quiet;
    const auto start = std::chrono::steady_clock::now();
    // The returned pointer is a temporary, so each iteration also pays for destroying the
    // configuration.
    for (auto _ : state) benchmark::DoNotOptimize(fixture().open());
    const double mine =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
    // A factor: 3 means that LoadConfig takes three times as long as the plain parse.
    state.counters["x_tinyxml_load"] = mine / baseline;
}

void BM_TinyXmlSave(benchmark::State& state) {
    TiXmlDocument doc;
    doc.LoadFile(fixture().file().c_str(), TIXML_ENCODING_UTF8);
    // Saving to a sibling file leaves config.xml as it was for the other benchmarks.
    const std::string copy = fixture().file() + ".plain";
    for (auto _ : state) doc.SaveFile(copy.c_str());
}

// The hook is installed with a null context pointer, so the count is kept at namespace scope.
int g_writes = 0;
void countWrite(const std::string&, void*) {
    ++g_writes;
}

void BM_SaveConfig(benchmark::State& state) {
    TiXmlDocument doc;
    doc.LoadFile(fixture().file().c_str(), TIXML_ENCODING_UTF8);
    const std::string copy = fixture().file() + ".plain";
    const double baseline = meanNs([&] { doc.SaveFile(copy.c_str()); });
    // Declared outside the block so that it outlives the muting, which is needed only while open()
    // loads.
    std::unique_ptr<CConfConfig> config;
    {
        QuietStdout quiet;
        config = fixture().open();
    }
    // Reset and hooked only after loading, so that just the writes made by the saves below are
    // counted.
    g_writes = 0;
    platform::setAtomicWriteHook(countWrite, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) config->SaveConfig();
    const double mine =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
    platform::setAtomicWriteHook(nullptr, nullptr);
    // 500 iterations with 500 writes give 1; a save that wrote the file twice would give 2.
    state.counters["writes_per_save"] = double(g_writes) / double(state.iterations());
    state.counters["x_tinyxml_save"] = mine / baseline;
}

// The unit changes only how the library prints its times; the x_ counters are plain ratios.
BENCHMARK(BM_TinyXmlLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadConfig)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinyXmlSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveConfig)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
