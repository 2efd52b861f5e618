// The computer's network interfaces as the network watch needs them. On Linux they come from
// Qt's interface list; tests install a synthetic form whose table they edit. Main thread only.
#pragma once

#include <QString>
#include <vector>

namespace platform {

struct NetworkInterfaceInfo {
    int index = 0;  // the system's interface index; 0 is never a valid one
    QString name;
    QString humanReadableName;
    QString hardwareAddress;  // "aa:bb:..." as the system spells it; may be empty
    bool up = false;
    bool running = false;
    bool loopback = false;
};

class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;
    virtual std::vector<NetworkInterfaceInfo> allInterfaces() = 0;
};

// Every interface, in the order the system lists them (through the installed form).
std::vector<NetworkInterfaceInfo> networkInterfaces();

// Installs `interfaces` (borrowed) or, with nullptr, restores the system's.
void setNetworkInterfaces(NetworkInterfaces* interfaces);

class SyntheticNetworkInterfaces final : public NetworkInterfaces {
public:
    std::vector<NetworkInterfaceInfo> allInterfaces() override { return table; }
    std::vector<NetworkInterfaceInfo> table;
};

}  // namespace platform
