// The module's "fileMP" log over real framework lifetimes in one process: each framework's
// components write into that framework's log, and nothing is written into the log of a
// framework that is gone (its allocator destroyed the log object with it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FileMPTestSupport.h"
#include "file/filemp/FileMPModule.h"
#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/FrameWork.h"
#include "keystone/framework/FrameWorkModule.h"
#include "platform/Paths.h"

namespace {

const char* const kFailedStart = "Start transfer failed";

// Everything the "fileMP" log files below `folder` hold.
std::string fileMPLogText(const std::string& folder) {
    std::string all;
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (!e.is_regular_file() || e.path().filename().string().rfind("fileMP", 0) != 0) continue;
        std::ifstream in(e.path());
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// A FileMP component made through the framework's factory.
IFileMP2* createFileMP(IComponentFactory* factory) {
    void* out = nullptr;
    if (factory->CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, &out) != S_OK) return nullptr;
    return static_cast<IFileMP2*>(static_cast<IUnknown*>(out));
}

// A start the component refuses (it was never initialized): one "failed" line in the log.
void refusedStart(IFileMP2* mp, const std::string& source) {
    _GUID guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    filetest::EventLog events;
    WBASE_NOTIFY notify = events.Notify();
    const std::wstring path = filetest::Wide(source);
    EXPECT_EQ(
        mp->StartSendFile(&guid, 1, 2, 3, "TCP:127.0.0.1:9", 0, path.c_str(), nullptr, &notify, nullptr), 0u);
}

class FileMPLogLifetimes : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setHomeDirOverride(home_.path());
        platform::setExecutableDirOverride(module_.path());
        std::filesystem::create_directories(home_.path() + "/Documents");
        const ComponentEntry entries[] = {PMDll_FrameWork, PMDll_FileMP};
        ASSERT_EQ(FWSetComponentEntrys(entries, 2), S_OK);
        ASSERT_TRUE(filetest::WriteFile(home_.file("source"), filetest::Pattern(100)));
    }
    void TearDown() override {
        EXPECT_EQ(FWSetComponentEntrys(nullptr, 0), S_OK);
        EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(), 0);
        platform::setExecutableDirOverride("");
        platform::setHomeDirOverride("");
    }
    kvtest::TempDir home_, module_;
};

TEST_F(FileMPLogLifetimes, EachFrameworkGetsTheLinesOfItsOwnComponents) {
    // Each lifetime its own log folder and its own number of components and refused starts;
    // the second component of a lifetime logs after the first one is gone.
    const struct {
        const char* folder;
        int components;
        int startsEach;
    } lifetimes[] = {{"first", 1, 1}, {"second", 2, 2}, {"third", 1, 3}};
    for (const auto& life : lifetimes) {
        SCOPED_TRACE(life.folder);
        const std::string logs = home_.file(life.folder);
        const std::wstring logPath = filetest::Wide(logs);
        IComponentFactory* factory = nullptr;
        ASSERT_EQ(FWInitFrameWorkFromPath(0, L"/opt/korvani/framework", logPath.c_str(), &factory), S_OK);
        ASSERT_NE(factory, nullptr);
        IFileMP2* kept = nullptr;
        for (int c = 0; c < life.components; ++c) {
            IFileMP2* mp = createFileMP(factory);
            ASSERT_NE(mp, nullptr);
            if (c + 1 < life.components) {
                kept = mp;
                continue;
            }
            if (kept) {
                kept->Release();
                kept = nullptr;
            }
            for (int s = 0; s < life.startsEach; ++s) refusedStart(mp, home_.file("source"));
            mp->Release();
        }
        factory->Release();
        FWReleaseFrameWork();
        EXPECT_EQ(count(fileMPLogText(logs), kFailedStart), size_t(life.startsEach));
    }
    // Nothing landed in a folder of an earlier lifetime afterwards.
    EXPECT_EQ(count(fileMPLogText(home_.file("first")), kFailedStart), 1u);
    EXPECT_EQ(count(fileMPLogText(home_.file("second")), kFailedStart), 2u);
}

}  // namespace
