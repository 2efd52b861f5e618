// A stand-in for the framework object in the log tests: the outer object of the log center
// and the component-log allocator, answering their interfaces as the factory does.
#pragma once

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/FrameworkIds.h"
#include "support/LogTestFiles.h"

#include <atomic>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace logtest {

// Made to live on a test's stack: the count starts at zero and Release only lowers it, without
// destroying anything. A test reads refs() at the end to see whether the references balance.
class ServiceFactory final : public IComponentFactory {
public:
    // Keeps the pointer without taking a reference, so the service has to outlive any query for
    // it. Other ids are ignored.
    void Serve(const _GUID& iid, FRAMEWORKSDK::INonDelegatingUnknown* service) {
        if (iid == IID_ILogCenter) center_ = service;
        if (iid == IID_IWLogAllocator) allocator_ = service;
    }
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Asks the non-delegating side, since the delegating QueryInterface of an object that has
        // this one as its outer would come straight back here and never end.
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

// Replaces an existing file; the stream closes on return, so the text can be read right
// afterwards.
inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace logtest
