// A stand-in for the framework object in the log tests: the outer object of the log center
// and the component-log allocator, answering their interfaces as the factory does.
#pragma once

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/FrameworkIds.h"

#include <atomic>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace logtest {

class ServiceFactory final : public IComponentFactory {
public:
    void Serve(const _GUID& iid, FRAMEWORKSDK::INonDelegatingUnknown* service) {
        if (iid == IID_ILogCenter) center_ = service;
        if (iid == IID_IWLogAllocator) allocator_ = service;
    }
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_ILogCenter && center_) return center_->NonDelegatingQueryInterface(iid, out);
        if (iid == IID_IWLogAllocator && allocator_) return allocator_->NonDelegatingQueryInterface(iid, out);
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++refs_); }
    uint32_t Release() override { return uint32_t(--refs_); }
    HRESULT CreateComponent(const _GUID&, const _GUID&, IUnknown*, void**) override { return E_FAIL; }
    HRESULT EnumCategory(const _GUID&, EnumCategoryCallback, uint64_t) override { return S_OK; }
    int refs() const { return refs_.load(); }

private:
    FRAMEWORKSDK::INonDelegatingUnknown* center_ = nullptr;
    FRAMEWORKSDK::INonDelegatingUnknown* allocator_ = nullptr;
    std::atomic<int> refs_{0};
};

inline int64_t localWallUs(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return int64_t(mktime(&t)) * 1000000;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace logtest
