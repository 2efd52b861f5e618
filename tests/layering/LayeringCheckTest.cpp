// The layering check against copies of the real tree and of the build's manifest, each with one
// deliberate fault; the untouched copy and a copy with a later library that follows the rules
// pass.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct CheckRun {
    int exitCode = -1;
    std::string output;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class LayeringCheck : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string manifest = kvtest::binaryDir() + "/layering-manifest.txt";
        ASSERT_TRUE(fs::exists(manifest)) << manifest;
        fs::copy(kvtest::sourceDir() + "/src", src_, fs::copy_options::recursive);
        manifest_ = ReadFile(manifest);
    }

    // Runs the check over the copy; the manifest is the build's plus `extraManifest`.
    CheckRun Check(const std::string& extraManifest = "") {
        const std::string manifest = dir_.file("manifest.txt");
        std::ofstream(manifest) << manifest_ << extraManifest;
        const std::string out = dir_.file("output.txt");
        kvtest::PeerProcess check({"/usr/bin/python3", kvtest::sourceDir() + "/scripts/check_layering.py",
                                   "--src", src_, "--manifest", manifest},
                                  out);
        EXPECT_TRUE(kvtest::waitFor([&] { return !check.running(); }, std::chrono::seconds(30)));
        const int status = check.stop();
        CheckRun r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.output = ReadFile(out);
        return r;
    }

    kvtest::TempDir dir_;
    std::string src_ = dir_.file("src");
    std::string manifest_;
};

TEST_F(LayeringCheck, TheTreePasses) {
    const CheckRun r = Check();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(", 0 violations"), std::string::npos) << r.output;
}

struct Fault {
    const char* name;
    // Files added to the copy (path under src/, contents).
    std::vector<std::pair<std::string, std::string>> files;
    // Records added to the manifest.
    std::string manifest;
    // What the check must say.
    std::string said;
};

class LayeringFault : public LayeringCheck, public ::testing::WithParamInterface<Fault> {};

TEST_P(LayeringFault, IsReported) {
    const Fault& f = GetParam();
    for (const auto& file : f.files) WriteFile(fs::path(src_) / file.first, file.second);
    const CheckRun r = Check(f.manifest);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(f.said), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(", 1 violations"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LayeringFault,
    ::testing::Values(
        // The deliberately wrong include: the core reaching into the socket layer's own files.
        Fault{"PrivateHeader",
              {{"core/LayeringProbe.cpp", "#include \"keystone/wnetwork/TcpSock.h\"\n"}},
              "",
              "src/core/LayeringProbe.cpp:1: includes keystone/wnetwork/TcpSock.h, a private header of "
              "kv_wnetwork"},
        Fault{"LaterSubsystem",
              {{"whiteboard/WhiteBoardEngine.h", "#pragma once\n"},
               {"core/LayeringProbe.cpp", "#include <string>\n#include \"whiteboard/WhiteBoardEngine.h\"\n"}},
              "",
              "src/core/LayeringProbe.cpp:2: includes whiteboard/WhiteBoardEngine.h, a header of whiteboard, "
              "which builds after core"},
        // Headers alone in a later floor are no way up either: what the core drives there it
        // sees through the interfaces below it.
        Fault{
            "LaterHeaderLibrary",
            {{"av/multiavmp/IMultiAVMPProbe.h", "#pragma once\n"},
             {"core/LayeringProbe.cpp", "#include \"av/multiavmp/IMultiAVMPProbe.h\"\n"}},
            "target\tkv_multiavmp_probe\tINTERFACE_LIBRARY\tav/multiavmp\n",
            "includes av/multiavmp/IMultiAVMPProbe.h, a header of av, which builds after core"},
        Fault{"Unlinked",
              {{"webservice/LayeringProbe.cpp", "#include \"keystone/sessionmanager/ISessionManager2.h\"\n"}},
              "",
              "includes keystone/sessionmanager/ISessionManager2.h of kv_sessionmanager without linking it"},
        Fault{"LinksLaterLibrary",
              {},
              "target\tkv_whiteboard\tSTATIC_LIBRARY\twhiteboard\ndep\tkv_core\tkv_whiteboard\n",
              "kv_core (core) links kv_whiteboard (whiteboard), which builds after it"},
        Fault{"InterfacesLinkTheCore",
              {},
              "dep\tkv_interfaces\tkv_core\n",
              "kv_interfaces (interfaces) links kv_core (core), which builds after it"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// A library that a later subsystem adds is covered by where its folder lies: it includes its
// own headers and those of the earlier libraries it links, the interfaces among them.
TEST_F(LayeringCheck, ALaterLibraryThatFollowsTheRulesPasses) {
    WriteFile(fs::path(src_) / "av/avqos/QosTransfer.h",
              "#pragma once\n#include \"interfaces/IMultiAVMP.h\"\n");
    WriteFile(
        fs::path(src_) / "av/avqos/QosTransfer.cpp",
        "#include \"av/avqos/QosTransfer.h\"\n#include \"QosTransfer.h\"\n"
        "#include \"core/IConfDataContainer.h\"\n#include \"keystone/sessionmanager/ISessionManager2.h\"\n");
    const CheckRun r = Check(
        "target\tkv_avqos\tSTATIC_LIBRARY\tav/avqos\ndep\tkv_avqos\tkv_interfaces\n"
        "dep\tkv_avqos\tkv_core\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
