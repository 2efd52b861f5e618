// The proxies of the tunnel tests, started once per test binary on free loopback ports with
// configuration files of their own: dante (SOCKS4 and SOCKS5, without and with user name and
// password), tinyproxy and squid (HTTP, without and with Basic), the scripted proxies of
// tests/peers/proxy_peer.py, and socat as the echo server behind them.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace proxytest {

// Accounts the proxies accept.
constexpr const char* kSocksUser = "kvproxy";
// Changing this means making a new kSocksPasswordHash too, because dante checks logins against
// that hash and not against this text.
constexpr const char* kSocksPassword = "s3cret";
// The same HTTP account goes out three ways: in tinyproxy's BasicAuth line, through htpasswd into
// squid's password file, and as arguments to the scripted proxies.
constexpr const char* kHttpUser = "kvuser";
constexpr const char* kHttpPassword = "kvpass";
// SHA-512 crypt of kSocksPassword (salt "kvtestsalt"), for the private shadow file.
constexpr const char* kSocksPasswordHash =
    "$6$kvtestsalt$G0QBcYCzJFq0hpR0SUfy7K/3/9PDJJMCvk4nG1d9Z5mmS3N79zY/8L4f1/hji5OcjJnzHn0xGY0VdTWVz6Juj/";

// The name is more than a label: it is the stem of the files in the temporary directory (name +
// ".out", name + ".peerlog"), so two daemons must not share one.
struct Daemon {
    explicit Daemon(std::string n) : name(std::move(n)) {}
    std::string name;
    // Stays 0 until Port() picks a number, which must happen before a configuration or command
    // line is built from it.
    uint16_t port = 0;
    std::string output;  // where its messages go
    // True once the port took a connection before the constructor's deadline; stays false when a
    // program is missing.
    bool up = false;
};

class Proxies {
public:
    // Started on first use; stopped when the test binary ends.
    static Proxies& Get() {
        // The first call runs the constructor, which blocks until the daemons answer or the
        // deadline passes; later calls return the same object at once.
        static Proxies proxies;
        return proxies;
    }

    // Empty, or the program that is not installed.
    const std::string& missing() const { return missing_; }

    Daemon echo{"socat echo"};
    Daemon danteOpen{"dante without authentication"};
    Daemon danteAuth{"dante with user name and password"};
    Daemon tinyOpen{"tinyproxy without authentication"};
    Daemon tinyBasic{"tinyproxy with Basic"};
    Daemon squidOpen{"squid without authentication"};
    Daemon squidBasic{"squid with Basic"};
    Daemon ntlm{"scripted NTLM proxy"};
    Daemon len1200{"scripted 407 with Content-Length 1200"};
    Daemon probe{"scripted proxy refusing CONNECT"};
    Daemon silent{"scripted proxy that never answers"};
    Daemon socksDomain{"scripted SOCKS5 with a domain bound address"};
    Daemon socksIpv6{"scripted SOCKS5 with an IPv6 bound address"};

    // The lines the scripted proxy of `d` logged.
    std::vector<std::string> PeerLog(const Daemon& d) const {
        // A log that does not exist yet gives an empty list, and the line cap keeps a runaway log
        // from filling memory.
        std::vector<std::string> lines;
        std::ifstream in(dir_.file(d.name + ".peerlog"));
        std::string line;
        for (int i = 0; i < 100000 && std::getline(in, line); ++i) lines.push_back(line);
        return lines;
    }

private:
    Proxies() {
        const std::string python = "/usr/bin/python3";
        const std::string socat = kvtest::findProgram("socat");
        const std::string danted = kvtest::findProgram("danted");
        const std::string tinyproxy = kvtest::findProgram("tinyproxy");
        const std::string squid = kvtest::findProgram("squid");
        const std::string htpasswd = kvtest::findProgram("htpasswd");
        // Collects all absent programs instead of stopping at the first, so one run names
        // everything to install, for example "squid htpasswd (apache2-utils) ".
        for (const auto& [name, path] :
             std::vector<std::pair<std::string, std::string>>{{"socat", socat},
                                                              {"danted (dante-server)", danted},
                                                              {"tinyproxy", tinyproxy},
                                                              {"squid", squid},
                                                              {"htpasswd (apache2-utils)", htpasswd},
                                                              {"python3", kvtest::findProgram("python3")}})
            if (path.empty()) missing_ += name + " ";
        // Nothing is started in that case: ports stay 0 and up stays false, so a test has to look
        // at missing() first.
        if (!missing_.empty()) return;
        // squid's helpers and its unprivileged worker read and write here.
        chmod(dir_.path().c_str(), 0755);
        const std::string peers = kvtest::sourceDir() + "/tests/peers/";

        Port(echo);
        // With fork, socat serves each connection in a child and goes on listening; without it the
        // first connection would use the listener up. PIPE sends back what it receives.
        Spawn(echo,
              {socat, "TCP4-LISTEN:" + std::to_string(echo.port) + ",bind=127.0.0.1,reuseaddr,fork", "PIPE"});

        Port(danteOpen);
        Write("dante-open.conf", DanteConfig(danteOpen.port, "none", "dante-open.log"));
        Spawn(danteOpen, {danted, "-f", dir_.file("dante-open.conf"), "-N", "1"});

        // dante checks user names against the system's accounts: give it private ones.
        Port(danteAuth);
        // root and nobody are listed because DanteConfig names them as the privileged and
        // unprivileged user.
        Write("passwd",
              "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n" +
                  std::string(kSocksUser) + ":x:4242:4242::/nonexistent:/usr/sbin/nologin\n");
        // A "*" in the password field matches no password, so kSocksUser is the one account here
        // that can log in.
        Write("shadow", "root:*:19000:0:99999:7:::\nnobody:*:19000:0:99999:7:::\n" + std::string(kSocksUser) +
                            ":" + kSocksPasswordHash + ":19000:0:99999:7:::\n");
        chmod(dir_.file("shadow").c_str(), 0600);
        Write("dante-auth.conf", DanteConfig(danteAuth.port, "username", "dante-auth.log"));
        // The helper takes the two account files first and then the danted command line it is to
        // run.
        Spawn(danteAuth, {python, peers + "private_accounts_exec.py", dir_.file("passwd"),
                          dir_.file("shadow"), danted, "-f", dir_.file("dante-auth.conf"), "-N", "1"});

        Port(tinyOpen);
        // Without a BasicAuth line tinyproxy asks for no credentials. The setting holds for a
        // whole instance, hence the second process below.
        Write("tiny-open.conf", TinyConfig(tinyOpen.port, ""));
        Spawn(tinyOpen, {tinyproxy, "-d", "-c", dir_.file("tiny-open.conf")});
        Port(tinyBasic);
        Write("tiny-basic.conf",
              TinyConfig(tinyBasic.port, std::string("BasicAuth ") + kHttpUser + " " + kHttpPassword + "\n"));
        Spawn(tinyBasic, {tinyproxy, "-d", "-c", dir_.file("tiny-basic.conf")});

        // One squid with two ports: one open, one behind basic_ncsa_auth.
        Port(squidOpen);
        // Both numbers must be known before SquidConfig runs, since it writes both http_port
        // lines.
        Port(squidBasic);
        kvtest::PeerProcess made({htpasswd, "-bc", dir_.file("htpasswd"), kHttpUser, kHttpPassword},
                                 dir_.file("htpasswd.out"));
        // The password file has to be complete before its mode is changed and squid's helper reads
        // it.
        made.waitExit(std::chrono::seconds(5));
        chmod(dir_.file("htpasswd").c_str(), 0644);
        const std::string logs = dir_.file("squid-logs");
        mkdir(logs.c_str(), 0777);
        // mkdir's mode is cut by the umask (0777 becomes 0755 under umask 022), so it is set again
        // for squid's unprivileged user to write its logs.
        chmod(logs.c_str(), 0777);
        Write("squid.conf", SquidConfig(logs));
        squidBasic.output = dir_.file(squidBasic.name + ".out");
        // -N keeps squid in the foreground as a single process, and the process id in the service
        // name keeps test binaries running side by side apart.
        Spawn(squidOpen,
              {squid, "-N", "-f", dir_.file("squid.conf"), "-n", "kvtest" + std::to_string(getpid())});

        for (Daemon* d : {&ntlm, &len1200, &probe, &silent, &socksDomain, &socksIpv6}) Port(*d);
        const std::vector<std::pair<Daemon*, std::string>> scripted = {
            {&ntlm, "ntlm"},     {&len1200, "len1200"},           {&probe, "probe"},
            {&silent, "silent"}, {&socksDomain, "socks5-domain"}, {&socksIpv6, "socks5-ipv6"}};
        for (const auto& [d, mode] : scripted)
            Spawn(*d, {python, peers + "proxy_peer.py", mode, std::to_string(d->port),
                       dir_.file(d->name + ".peerlog"), kHttpUser, kHttpPassword});

        // squid is the slowest to start; everything gets the same 20 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The deadline is shared, not granted anew: if the first daemons take 6 s together, the
        // rest have 14 s left.
        for (Daemon* d : All()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // After the deadline the remaining daemons still get a short positive time-out instead
            // of zero or a negative one.
            if (left.count() < 1) left = std::chrono::milliseconds(1);
            d->up = kvtest::waitFor([&] { return kvtest::tcpPortOpen(d->port); }, left,
                                    std::chrono::milliseconds(20));
        }
    }

    // The constructor waits for the daemons listed here; one left out would keep up == false even
    // while it runs.
    std::vector<Daemon*> All() {
        return {&echo, &danteOpen, &danteAuth, &tinyOpen, &tinyBasic,   &squidOpen, &squidBasic,
                &ntlm, &len1200,   &probe,     &silent,   &socksDomain, &socksIpv6};
    }

    static void Port(Daemon& d) { d.port = static_cast<uint16_t>(kvtest::freeLoopbackPort()); }

    // The stream closes on return, so the text is in the file before a daemon started afterwards
    // opens it.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream out(dir_.file(name));
        out << text;
    }

    // Returns without waiting for the port to open; the loop at the end of the constructor does
    // that for all daemons together.
    void Spawn(Daemon& d, std::vector<std::string> argv) {
        d.output = dir_.file(d.name + ".out");
        processes_.push_back(std::make_unique<kvtest::PeerProcess>(std::move(argv), d.output));
    }

    // method is "none" or "username". The client rule decides who may connect, the socks rule what
    // may then be requested; both are held to loopback, so the proxy reaches nothing beyond this
    // machine.
    std::string DanteConfig(uint16_t port, const std::string& method, const std::string& log) {
        std::ostringstream c;
        c << "logoutput: " << dir_.file(log) << "\n"
          << "internal: 127.0.0.1 port = " << port << "\n"
          << "external: 127.0.0.1\n"
          << "socksmethod: " << method << "\n"
          << "clientmethod: none\n"
          << "user.privileged: root\n"
          << "user.unprivileged: nobody\n"
          << "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
          << "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  command: connect udpassociate udpreply\n"
          << "  protocol: tcp udp\n}\n";
        return c.str();
    }

    // extra is appended as it stands and must bring its own line end.
    static std::string TinyConfig(uint16_t port, const std::string& extra) {
        std::ostringstream c;
        c << "Port " << port << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\n"
          << "LogLevel Info\nUser nobody\nGroup nogroup\n"
          << extra;
        return c.str();
    }

    // squid takes the first http_access line that matches and tests its ACLs from left to right.
    // The open port matches the first line and is never challenged; on the basic port authed comes
    // last, so a request without credentials gets a 407. The port names tie the two http_port
    // lines to the myportname ACLs.
    std::string SquidConfig(const std::string& logs) {
        std::ostringstream c;
        c << "http_port 127.0.0.1:" << squidOpen.port << " name=open\n"
          << "http_port 127.0.0.1:" << squidBasic.port << " name=basic\n"
          << "pid_filename " << dir_.file("squid.pid") << "\n"
          << "cache_log " << logs << "/cache.log\n"
          << "access_log none\ncache_store_log none\ncache deny all\ncache_mem 8 MB\n"
          << "pinger_enable off\nshutdown_lifetime 0 seconds\nvisible_hostname kvtest\n"
          << "icp_port 0\nhtcp_port 0\nnetdb_filename none\n"
          // Every name look-up squid might make stays on this machine.
          << "dns_nameservers 127.0.0.1\n"
          << "coredump_dir " << logs << "\n"
          << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << dir_.file("htpasswd") << "\n"
          << "auth_param basic realm kvtest\n"
          << "acl loop src 127.0.0.0/8\n"
          << "acl open_port myportname open\n"
          << "acl basic_port myportname basic\n"
          << "acl authed proxy_auth REQUIRED\n"
          << "http_access allow loop open_port\n"
          << "http_access allow loop basic_port authed\n"
          << "http_access deny all\n";
        return c.str();
    }

    // Must stay declared before processes_: members are destroyed in reverse order, so the
    // processes go before the directory that holds their files.
    kvtest::TempDir dir_;
    std::string missing_;
    std::vector<std::unique_ptr<kvtest::PeerProcess>> processes_;
};

// Decodes hex text; stops at the first pair that is not hex.
inline std::string FromHex(const std::string& hex) {
    // A lone last digit is ignored: "41427" gives "AB".
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const std::string pair = hex.substr(i, 2);
        char* end = nullptr;
        const long v = std::strtol(pair.c_str(), &end, 16);
        // strtol must have used both characters; for "4g" it stops after the "4", and what was
        // decoded so far is returned.
        if (end != pair.c_str() + 2) break;
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// One line of a scripted proxy's log: "CONN KIND VALUE".
struct PeerLine {
    int conn = 0;
    std::string kind;
    std::string value;
};

// Fields are split at white space, so value is a single word. Missing fields keep their defaults:
// "2 DATA" gives conn 2, kind "DATA" and an empty value, and an empty line gives conn 0.
inline PeerLine ParsePeerLine(const std::string& line) {
    PeerLine p;
    std::istringstream in(line);
    in >> p.conn >> p.kind >> p.value;
    return p;
}

}  // namespace proxytest
