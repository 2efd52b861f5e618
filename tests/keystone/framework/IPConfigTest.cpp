#include "keystone/framework/IPConfig.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace {

// A CIPConfig held by one reference for the test's lifetime.
class IPConfigFixture : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = new CIPConfig(nullptr, nullptr);
        config_->AddRef();
    }
    void TearDown() override { config_->Release(); }

    std::string list(uint32_t size = 256) {
        std::vector<char> buf(size + 1, '#');  // one sentinel byte past the room given
        EXPECT_EQ(config_->GetIPList(buf.data(), size), S_OK);
        EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
        return size ? std::string(buf.data()) : std::string();
    }

    CIPConfig* config_ = nullptr;
};

struct SetCase {
    const char* name;
    const char* start;  // list before, replaced in with mode 3 ("" keeps it empty)
    const char* text;
    int32_t mode;
    HRESULT expected;
    const char* after;
};

class IPConfigSet : public IPConfigFixture, public ::testing::WithParamInterface<SetCase> {};

TEST_P(IPConfigSet, EditsTheList) {
    const SetCase& c = GetParam();
    if (*c.start) {
        ASSERT_EQ(config_->SetIPList(c.start, kIPListReplace), S_OK);
    }
    EXPECT_EQ(config_->SetIPList(c.text, c.mode), c.expected);
    EXPECT_EQ(list(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IPConfigSet,
    ::testing::Values(
        SetCase{"AddSkipsNonAddresses", "", "10.0.0.1;abc;10.0.0.2", kIPListAdd, S_OK, "10.0.0.1;10.0.0.2;"},
        SetCase{"AddTakesDottedNonAddress", "", "1.2.3.4.5", kIPListAdd, S_OK, "1.2.3.4.5;"},
        SetCase{"AddKeepsExistingOnce", "10.0.0.1", "10.0.0.1;;10.0.0.3;", kIPListAdd, S_OK,
                "10.0.0.1;10.0.0.3;"},
        SetCase{"RemoveFirstEqualEntry", "1.1.1.1;2.2.2.2;1.1.1.1", "1.1.1.1", kIPListRemove, S_OK,
                "2.2.2.2;1.1.1.1;"},
        SetCase{"ReplaceKeepsOrder", "9.9.9.9", "3.3.3.3;1.1.1.1", kIPListReplace, S_OK, "3.3.3.3;1.1.1.1;"},
        SetCase{"NoAcceptedItem", "9.9.9.9", "abc", kIPListReplace, E_INVALIDARG, "9.9.9.9;"},
        SetCase{"OnlyEmptyItems", "9.9.9.9", ";;", kIPListAdd, E_INVALIDARG, "9.9.9.9;"},
        SetCase{"UnknownMode", "9.9.9.9", "1.1.1.1", 4, E_INVALIDARG, "9.9.9.9;"},
        SetCase{"ModeZero", "9.9.9.9", "1.1.1.1", 0, E_INVALIDARG, "9.9.9.9;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IPConfigFixture, NullArgumentsArePointerErrors) {
    EXPECT_EQ(config_->SetIPList(nullptr, kIPListAdd), E_POINTER);
    EXPECT_EQ(config_->GetIPList(nullptr, 16), E_POINTER);
}

struct GetCase {
    const char* entries;
    uint32_t size;
    const char* expected;
};

class IPConfigGet : public IPConfigFixture, public ::testing::WithParamInterface<GetCase> {};

TEST_P(IPConfigGet, WritesWhatFitsAndSkipsWhatDoesNot) {
    const GetCase& c = GetParam();
    ASSERT_EQ(config_->SetIPList(c.entries, kIPListReplace), S_OK);
    EXPECT_EQ(list(c.size), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IPConfigGet,
                         ::testing::Values(
                             // 192.168.1.5 needs 11 + 1, not less than 12: skipped; 10.0.0.2 fits.
                             GetCase{"192.168.1.5;10.0.0.2", 12, "10.0.0.2;"},
                             GetCase{"192.168.1.5;10.0.0.2", 13, "192.168.1.5;"},
                             GetCase{"192.168.1.5;10.0.0.2", 22, "192.168.1.5;10.0.0.2;"},
                             GetCase{"192.168.1.5;10.0.0.2", 21, "192.168.1.5;"},
                             GetCase{"10.0.0.2", 9, ""},  // 8 + 1 is not less than 9
                             GetCase{"10.0.0.2", 1, ""},
                             GetCase{"10.0.0.2", 0, ""}));  // nothing may be written

TEST_F(IPConfigFixture, AnswersItsInterfaceAndUnknown) {
    IIPConfig* ip = nullptr;
    ASSERT_EQ(config_->QueryInterface(IID_IIPConfig, reinterpret_cast<void**>(&ip)), S_OK);
    EXPECT_EQ(ip, static_cast<IIPConfig*>(config_));
    ip->Release();
    IUnknown* unk = nullptr;
    ASSERT_EQ(config_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    unk->Release();
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(config_->QueryInterface(IID_IComponentFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

// Runs a program from an argument vector; its exit status, or -1.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A network namespace with loopback up and, optionally, a veth pair whose one end carries
// two addresses; deleted on destruction.
class TestNetns {
public:
    TestNetns(std::string ip, bool withVeth)
        : ip_(std::move(ip)), name_("kvtest-ipcfg-" + std::to_string(getpid())) {
        if (ip_.empty()) return;
        if (run({ip_, "netns", "add", name_}) != 0) return;
        created_ = true;
        const std::vector<std::vector<std::string>> steps = {
            {"link", "set", "lo", "up"},
            {"link", "add", "kvveth0", "type", "veth", "peer", "name", "kvveth1"},
            {"addr", "add", "10.213.7.5/24", "dev", "kvveth0"},
            {"addr", "add", "172.31.9.9/16", "dev", "kvveth0"},
            {"link", "set", "kvveth0", "up"},
            {"link", "set", "kvveth1", "up"}};
        ok_ = true;
        for (size_t i = 0; ok_ && i < (withVeth ? steps.size() : 1); ++i) {
            std::vector<std::string> args = {ip_, "-n", name_};
            args.insert(args.end(), steps[i].begin(), steps[i].end());
            ok_ = run(args) == 0;
        }
    }
    ~TestNetns() {
        if (created_) run({ip_, "netns", "del", name_});
    }
    bool ok() const { return ok_; }
    std::string path() const { return "/var/run/netns/" + name_; }

private:
    std::string ip_;
    std::string name_;
    bool created_ = false;
    bool ok_ = false;
};

struct NetnsCase {
    const char* name;
    bool withVeth;
    const char* expected;
};

class IPConfigNetns : public ::testing::TestWithParam<NetnsCase> {};

TEST_P(IPConfigNetns, ReadsTheInterfacesOfItsNamespaceWithoutLoopback) {
    const NetnsCase& c = GetParam();
    std::string ip = kvtest::findProgram("ip");
    if (geteuid() != 0 || ip.empty()) GTEST_SKIP() << "needs root and iproute2";
    TestNetns ns(ip, c.withVeth);
    if (!ns.ok()) GTEST_SKIP() << "network namespaces unavailable here";

    // The namespace is a property of the calling thread, so only this thread moves into it.
    std::string text;
    bool inited = false;
    std::string failure;
    std::thread inside([&] {
        int fd = open(ns.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
            failure = std::string("setns: ") + std::strerror(errno);
            if (fd >= 0) close(fd);
            return;
        }
        close(fd);
        auto* config = new CIPConfig(nullptr, nullptr);
        config->AddRef();
        inited = config->InitIPList();
        char buf[256];
        config->GetIPList(buf, sizeof buf);
        text = buf;
        config->Release();
    });
    inside.join();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(inited);
    // Loopback (up, with 127.0.0.1) is left out; the rest is listed last interface first.
    EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IPConfigNetns,
                         ::testing::Values(NetnsCase{"VethAddresses", true, "172.31.9.9;10.213.7.5;"},
                                           NetnsCase{"LoopbackOnly", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
