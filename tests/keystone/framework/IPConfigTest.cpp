/*
 * Checks the address list of CIPConfig: how SetIPList edits it, how GetIPList writes it into a
 * caller's buffer, which interfaces the object answers, and how InitIPList fills it from a network
 * namespace. The table-driven list tests share a fixture that owns one object and reads the list
 * back as text, with a semicolon after each address. They put the list into a known state with a
 * replace, act on it, then compare the whole text. The namespace cases create their own object
 * inside the namespace instead of using the fixture.
 */
#include "keystone/framework/IPConfig.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TestNetns.h"
#include "support/TestSupport.h"

namespace {

// A CIPConfig held by one reference for the test's lifetime.
class IPConfigFixture : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = new CIPConfig(nullptr, nullptr);
        config_->AddRef();
    }
    void TearDown() override { config_->Release(); }

    // GetIPList is told size bytes while the buffer really has one more, so writing even a single
    // byte too many destroys the '#'. With size 0 the sentinel is buf[0] and no terminator may be
    // written, so the result is an empty string made here and not read from the buffer.
    std::string list(uint32_t size = 256) {
        std::vector<char> buf(size + 1, '#');  // one sentinel byte past the room given
        EXPECT_EQ(config_->GetIPList(buf.data(), size), S_OK);
        EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
        return size ? std::string(buf.data()) : std::string();
    }

    CIPConfig* config_ = nullptr;
};

// A refused call must leave the list alone, so after holds the full list expected even in rows
// whose expected result is an error.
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

// An entry is written only if its length plus one for the semicolon is less than the room left,
// which keeps a byte for the terminator.
TEST_P(IPConfigGet, WritesWhatFitsAndSkipsWhatDoesNot) {
    const GetCase& c = GetParam();
    ASSERT_EQ(config_->SetIPList(c.entries, kIPListReplace), S_OK);
    EXPECT_EQ(list(c.size), c.expected);
}

// With 22 bytes the first entry takes 12 and leaves 10, and 8 + 1 is less than 10, so both fit.
// With 21 bytes only 9 are left, and the second entry is dropped whole, not cut short.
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
    // A successful query adds a reference, which must be given back so that the fixture's own
    // reference is the last one.
    ip->Release();
    IUnknown* unk = nullptr;
    ASSERT_EQ(config_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    unk->Release();
    // Starts as a non-null value so that the null check below proves the failed query cleared it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(config_->QueryInterface(IID_IComponentFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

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
    kvtest::TestNetns ns(ip, "ipcfg", c.withVeth ? std::vector<std::string>{"10.213.7.5/24", "172.31.9.9/16"}
                                                 : std::vector<std::string>{});
    if (!ns.ok()) GTEST_SKIP() << "network namespaces unavailable here";

    // The results leave the lambda through these variables and are checked after runInside has
    // returned, once its own failure text has been ruled out.
    std::string text;
    bool inited = false;
    const std::string failure = ns.runInside([&] {
        auto* config = new CIPConfig(nullptr, nullptr);
        config->AddRef();
        inited = config->InitIPList();
        char buf[256];
        config->GetIPList(buf, sizeof buf);
        text = buf;
        config->Release();
    });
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
