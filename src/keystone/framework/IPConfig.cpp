/*
 * Keeps a list of host addresses as text and trades it with callers as one string separated by
 * semicolons. The list is filled from the machine's IPv4 interfaces, then edited by adding,
 * removing or replacing entries, and read back into a caller's buffer. All of this works on
 * m_IPList without a lock, so calls must not overlap.
 */
#include "keystone/framework/IPConfig.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "keystone/framework/FrameworkLog.h"

using FRAMEWORKSDK::FrameworkLog;
using FRAMEWORKSDK::kFrameworkLogLevel;

CIPConfig::CIPConfig(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("IPConfig", outer, factory) {}

HRESULT CIPConfig::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (out && iid == IID_IIPConfig) return GetComponentInterface(static_cast<IIPConfig*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CIPConfig::InitIPList() {
    m_IPList.clear();
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        FrameworkLog(kFrameworkLogLevel, "CIPConfig::InitIPList,getifaddrs failed,error = %d.\n", errno);
        return false;
    }
    // Addresses are copied by value, so the interface list can be freed before they are turned
    // into text. ifa_addr may be null for an interface without an address, hence the test before
    // the family is read.
    std::vector<in_addr> found;
    for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
            found.push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
    }
    freeifaddrs(interfaces);
    FrameworkLog(kFrameworkLogLevel, "CIPConfig::InitIPList,intrface count = %d.\n", int(found.size()));
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &*it, text, sizeof text);
        FrameworkLog(kFrameworkLogLevel, "CIPConfig::InitIPList,get ip : %s.\n", text);
        if (std::strcmp(text, "127.0.0.1") != 0 && std::strcmp(text, "255.255.255.255") != 0)
            m_IPList.push_back(text);
    }
    return true;
}

HRESULT CIPConfig::SetIPList(const char* text, int32_t mode) {
    if (!text) return E_POINTER;
    std::vector<std::string> accepted;
    const char* p = text;
    for (;;) {
        const char* end = std::strchr(p, ';');
        std::string item = end ? std::string(p, end) : std::string(p);
        // An address, or a name with a dot in it.
        if (!item.empty() && (inet_addr(item.c_str()) != INADDR_NONE || item.find('.') != std::string::npos))
            accepted.push_back(item);
        if (!end) break;
        p = end + 1;
    }
    if (accepted.empty()) return E_INVALIDARG;
    switch (mode) {
        case kIPListAdd:
            for (const std::string& a : accepted)
                if (std::find(m_IPList.begin(), m_IPList.end(), a) == m_IPList.end()) m_IPList.push_back(a);
            break;
        case kIPListRemove:
            for (const std::string& a : accepted) {
                auto it = std::find(m_IPList.begin(), m_IPList.end(), a);
                if (it != m_IPList.end()) m_IPList.erase(it);
            }
            break;
        case kIPListReplace:
            m_IPList = accepted;
            break;
        default:
            return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CIPConfig::GetIPList(char* buffer, uint32_t size) {
    if (!buffer) return E_POINTER;
    if (size == 0) return S_OK;
    buffer[0] = '\0';
    size_t used = 0;
    uint32_t room = size;
    // An entry that does not fit is skipped, shorter ones after it may still go in, and the result
    // is S_OK either way. With size 16, an 8-character entry takes 9 bytes and leaves room 7; a
    // second such entry is skipped, while a 5-character one (6 < 7) fits.
    for (const std::string& entry : m_IPList) {
        if (room == 0) break;
        // Strictly less: one byte always stays for the terminating NUL.
        if (entry.size() + 1 < room) {
            std::memcpy(buffer + used, entry.data(), entry.size());
            buffer[used + entry.size()] = ';';
            used += entry.size() + 1;
            buffer[used] = '\0';
            room -= uint32_t(entry.size() + 1);
        }
    }
    return S_OK;
}
