// The Secret Service store against a real gnome-keyring on a private session bus, and its
// refusal when no Secret Service can be reached.
#include "platform/SecretServiceStore.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// No session bus reachable: the store must refuse to keep the secret, and say so.
TEST(SecretServiceStore, FailsClosedWithoutASecretService) {
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvani-test-bus");
    platform::SecretServiceStore store;
    EXPECT_FALSE(store.set("Login", "UserPwd", "secret"));
    std::string out = "untouched";
    EXPECT_FALSE(store.get("Login", "UserPwd", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(store.erase("Login", "UserPwd"));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// gnome-keyring-daemon (secrets only) on a bus of its own, with HOME and the XDG folders in a
// temporary folder; tests/peers/keyring_session.py starts it and reports the bus address.
class PrivateKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program :
             {"dbus-run-session", "gnome-keyring-daemon", "gdbus", "secret-tool", "env"})
            if (kvtest::findProgram(program).empty())
                GTEST_SKIP() << program
                             << " is not installed (scripts/setup-deps.sh): no keyring to test against";
        const std::string home = root_.file("home");
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(root_.file("run"));
        chmod(root_.file("run").c_str(), 0700);
        session_ = std::make_unique<kvtest::PeerProcess>(
            std::vector<std::string>{
                kvtest::findProgram("env"), "HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + home + "/.cache",
                "XDG_RUNTIME_DIR=" + root_.file("run"), kvtest::findProgram("dbus-run-session"), "--",
                kvtest::findProgram("python3"), kvtest::sourceDir() + "/tests/peers/keyring_session.py",
                kUnlockPassword},
            root_.file("session.out"));
        std::string line;
        const bool reported = kvtest::waitFor(
            [&] {
                const std::string out = readFile(root_.file("session.out"));
                for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
                    if (out[at] == '{') line = out.substr(at, end - at);
                return !line.empty() || !session_->running();
            },
            std::chrono::seconds(30));
        if (kvtest::jsonField(line, "bus").empty()) {
            const std::string why = !line.empty() ? kvtest::jsonField(line, "error")
                                    : reported    ? std::string("the session ended without an answer")
                                                  : std::string("no answer in 30 s");
            GTEST_SKIP() << "the keyring cannot run here: " << why << "\n"
                         << readFile(root_.file("session.out"));
        }
        bus_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", kvtest::jsonField(line, "bus"));
    }
    void TearDown() override { StopSession(); }

    // Ends the bus and the daemon. The process's connection to a session bus would end the
    // process with it unless told otherwise.
    void StopSession() {
        if (bus_) {
            if (GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                g_dbus_connection_set_exit_on_close(c, FALSE);
                g_object_unref(c);
            }
        }
        session_.reset();
        bus_.reset();
    }

    // What an independent client of the keyring (libsecret's secret-tool) reads for the
    // attributes the store files its secrets under; empty when nothing is there.
    std::string lookedUp(const std::string& section, const std::string& key) {
        const std::string out = root_.file("lookup.out");
        kvtest::PeerProcess lookup(
            {kvtest::findProgram("secret-tool"), "lookup", "section", section, "key", key}, out);
        EXPECT_TRUE(lookup.waitExit(std::chrono::seconds(20)));
        return readFile(out);
    }

    // Files below the test's folder (the keyring's home included) that hold `text` as it is.
    std::vector<std::string> filesHolding(const std::string& text) {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path(), ec))
            if (entry.is_regular_file() && entry.path().filename() != "lookup.out" &&
                readFile(entry.path().string()).find(text) != std::string::npos)
                found.push_back(entry.path().string());
        return found;
    }

    static constexpr const char* kUnlockPassword = "keyring-unlock-7f3a";
    kvtest::TempDir root_;
    std::unique_ptr<kvtest::PeerProcess> session_;
    std::unique_ptr<ScopedEnv> bus_;
};

// One bus per process: GLib keeps its connection to the session bus for the process's life,
// so what happens once the service has gone is part of the same test.
TEST_F(PrivateKeyring, StoresReadsBackReplacesErasesAndFailsClosedOnceTheServiceHasGone) {
    const std::string first = "first-Pa55word-91c2", second = "second-Pa55word-04be";
    const std::string other = "proxy-Pa55word-5e07", late = "late-Pa55word-6d1e";
    platform::SecretServiceStore store;
    std::string out;
    EXPECT_FALSE(store.get("Login", "UserPwd", out)) << "a fresh keyring holds nothing";

    ASSERT_TRUE(store.set("Login", "UserPwd", first));
    ASSERT_TRUE(store.get("Login", "UserPwd", out));
    EXPECT_EQ(out, first);
    EXPECT_EQ(lookedUp("Login", "UserPwd"), first);
    // Another key of the section is another secret.
    ASSERT_TRUE(store.set("Login", "ProxyPwd", other));

    ASSERT_TRUE(store.set("Login", "UserPwd", second));
    ASSERT_TRUE(store.get("Login", "UserPwd", out));
    EXPECT_EQ(out, second);
    EXPECT_EQ(lookedUp("Login", "UserPwd"), second);
    ASSERT_TRUE(store.get("Login", "ProxyPwd", out));
    EXPECT_EQ(out, other);

    EXPECT_TRUE(store.erase("Login", "UserPwd"));
    out = "untouched";
    EXPECT_FALSE(store.get("Login", "UserPwd", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(lookedUp("Login", "UserPwd"), "");
    EXPECT_TRUE(store.erase("Login", "UserPwd")) << "nothing left to erase is no failure";
    ASSERT_TRUE(store.get("Login", "ProxyPwd", out));

    // The Secret Service goes away while the client runs: from then on nothing is kept.
    StopSession();
    EXPECT_FALSE(store.set("Login", "UserPwd", late));
    out = "untouched";
    EXPECT_FALSE(store.get("Login", "ProxyPwd", out));
    EXPECT_EQ(out, "untouched");

    // The keyring keeps its secrets encrypted; nothing on disk holds one as it is.
    for (const std::string& secret : {first, second, other, late})
        EXPECT_EQ(filesHolding(secret), std::vector<std::string>{}) << secret;
}

}  // namespace
