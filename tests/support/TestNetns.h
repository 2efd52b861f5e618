// Network namespaces that a test makes for itself: loopback up and, when asked, a veth pair
// whose first end carries the given addresses. Needs root and iproute2; a test skips when
// ok() is false.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// Runs a program from an argument vector, its output discarded; its exit status, or -1.
int runQuietly(const std::vector<std::string>& args);

class TestNetns {
public:
    // `tag` names the namespace and the veth pair ("kv<tag>0" carries `addresses`, each in
    // the "a.b.c.d/len" form); no veth pair when `addresses` is empty.
    TestNetns(std::string ipProgram, const std::string& tag, const std::vector<std::string>& addresses);
    ~TestNetns();
    TestNetns(const TestNetns&) = delete;
    TestNetns& operator=(const TestNetns&) = delete;

    bool ok() const { return ok_; }
    std::string path() const { return "/var/run/netns/" + name_; }
    // Runs `fn` on a thread of its own inside the namespace (sockets and interfaces belong to
    // the namespace of the thread that makes or reads them); empty, or what failed.
    std::string runInside(const std::function<void()>& fn) const;

private:
    std::string ip_, name_;
    bool created_ = false;
    bool ok_ = false;
};

}  // namespace kvtest
