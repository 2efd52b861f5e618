// A PulseAudio daemon of the test's own: user mode, a null sink (its monitor is the default
// source), the native protocol on a socket in a temporary folder, everything it writes under
// that folder. When it cannot be started, why() says so and the test skips. The client
// library keeps a cookie file even for anonymous access: a test points PULSE_COOKIE into a
// temporary folder before its first client call, or the cookie lands in the home folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kvtest {

class PrivatePulseAudio {
public:
    // `ready` is asked repeatedly (up to 10 s) whether a client gets through to `server()`.
    template <class Ready>
    explicit PrivatePulseAudio(Ready ready) {
        const std::string pulse = findProgram("pulseaudio"), env = findProgram("env");
        if (pulse.empty() || env.empty()) {
            why_ = "pulseaudio is not installed";
            return;
        }
        socket_ = dir_.file("native");
        if (socket_.size() >= sizeof(sockaddr_un{}.sun_path)) {
            why_ = "the temporary folder's path is too long for a socket";
            return;
        }
        for (const char* sub : {"/home", "/run", "/state"}) mkdir((dir_.path() + sub).c_str(), 0700);
        // The daemon finds its runtime, state and cookie files through these.
        const std::vector<std::string> argv = {
            env,
            "HOME=" + dir_.path() + "/home",
            "XDG_RUNTIME_DIR=" + dir_.path() + "/run",
            "XDG_CONFIG_HOME=" + dir_.path() + "/home",
            "PULSE_RUNTIME_PATH=" + dir_.path() + "/run",
            "PULSE_STATE_PATH=" + dir_.path() + "/state",
            pulse,
            "--daemonize=no",
            "--exit-idle-time=-1",
            "-n",
            "--use-pid-file=no",
            "--realtime=no",
            "--high-priority=no",
            "--disable-shm=yes",
            "--log-target=stderr",
            "--load=module-null-sink",
            "--load=module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1"};
        process_ = std::make_unique<PeerProcess>(argv, dir_.file("pulseaudio.log"));
        if (!process_->started()) {
            why_ = "pulseaudio could not be started";
            return;
        }
        if (!waitFor([&] { return !process_->running() || ready(server()); }, std::chrono::seconds(10),
                     std::chrono::milliseconds(50)) ||
            !process_->running()) {
            why_ = "pulseaudio did not come up (see " + dir_.file("pulseaudio.log") + ")";
            process_.reset();
        }
    }

    bool ready() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    std::string server() const { return "unix:" + socket_; }

private:
    TempDir dir_;
    std::string socket_;
    std::unique_ptr<PeerProcess> process_;
    std::string why_;
};

// Registered once per test program before the first client call: the client library keeps
// its cookie and its runtime folder in a temporary folder, not in the home folder.
class PulseClientFolder : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<TempDir>();
        setenv("PULSE_COOKIE", dir_->file("cookie").c_str(), 1);
        mkdir(dir_->file("run").c_str(), 0700);
        setenv("PULSE_RUNTIME_PATH", dir_->file("run").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("PULSE_COOKIE");
        unsetenv("PULSE_RUNTIME_PATH");
        dir_.reset();
    }

private:
    std::unique_ptr<TempDir> dir_;
};

}  // namespace kvtest
