/*
 * Builds a network namespace by running the ip program and runs functions inside it on a thread of
 * their own. The constructor adds the namespace, then sets up its links in order and stops at the
 * first step that fails; the destructor deletes the namespace even after such a failure.
 */
#include "support/TestNetns.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace kvtest {

int runQuietly(const std::vector<std::string>& args) {
    // posix_spawn searches no PATH, so the first argument must be a program's path. The pointers
    // borrow from args, which outlives the call.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TestNetns::TestNetns(std::string ipProgram, const std::string& tag, const std::vector<std::string>& addresses)
    : ip_(std::move(ipProgram)), name_("kvtest-" + tag + "-" + std::to_string(getpid())) {
    if (ip_.empty() || runQuietly({ip_, "netns", "add", name_}) != 0) return;
    created_ = true;
    std::vector<std::vector<std::string>> steps = {{"link", "set", "lo", "up"}};
    if (!addresses.empty()) {
        // Tag "a" gives kva0 and kva1. Linux allows 15 characters in an interface name, so a tag
        // has at most 12.
        const std::string end0 = "kv" + tag + "0", end1 = "kv" + tag + "1";
        steps.push_back({"link", "add", end0, "type", "veth", "peer", "name", end1});
        for (const std::string& a : addresses) steps.push_back({"addr", "add", a, "dev", end0});
        steps.push_back({"link", "set", end0, "up"});
        steps.push_back({"link", "set", end1, "up"});
    }
    ok_ = true;
    for (size_t i = 0; ok_ && i < steps.size(); ++i) {
        std::vector<std::string> args = {ip_, "-n", name_};
        args.insert(args.end(), steps[i].begin(), steps[i].end());
        ok_ = runQuietly(args) == 0;
    }
}

TestNetns::~TestNetns() {
    if (created_) runQuietly({ip_, "netns", "del", name_});
}

std::string TestNetns::runInside(const std::function<void()>& fn) const {
    std::string failure;
    // setns moves only the calling thread, so the caller stays in its own namespace. An exception
    // out of fn would end the program.
    std::thread inside([&] {
        const int fd = open(path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
            // errno is read before close can change it.
            failure = std::string("setns: ") + std::strerror(errno);
            if (fd >= 0) close(fd);
            return;
        }
        close(fd);
        fn();
    });
    inside.join();
    return failure;
}

}  // namespace kvtest
