// Components, modules and a log capture shared by the framework tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "keystone/framework/ComponentDll.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/FrameworkLog.h"

namespace fwtest {

// Supplies the framework tests with one configurable component, an aggregating outer object and a
// log recorder. A module lists kFooRows, and a lookup by class id ends in a static creation
// function of CTestFoo, which returns an object, null, or either of them with a refused result.
// CTestFoo sends the IUnknown calls made on its interface to its owner, so CountingOuter can stand
// in as that owner and count them. Destruction is seen through the shared counter g_destroyed,
// which nothing here resets, so a test has to compare it with an earlier reading.
inline constexpr _GUID IID_ITestFoo = {0x5E1F0001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// Implemented by no test component.
inline constexpr _GUID IID_ITestBar = {0x5E1F0001, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

inline constexpr _GUID CLSID_TestFoo = {0x5E1F0002, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// Creation writes a negative result and still returns an object.
inline constexpr _GUID CLSID_TestRefused = {0x5E1F0002, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
// Creation returns null and leaves the result alone.
inline constexpr _GUID CLSID_TestNullSilent = {0x5E1F0002, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
// Creation returns null with result 0.
inline constexpr _GUID CLSID_TestNullOk = {0x5E1F0002, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};
// Creation returns null with a negative result.
inline constexpr _GUID CLSID_TestNullRefused = {0x5E1F0002, 0x0005, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x05}};
// Its constructor creates a CLSID_TestFoo through the factory it was given.
inline constexpr _GUID CLSID_TestMaker = {0x5E1F0002, 0x0006, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x06}};
// Its destructor takes and drops a reference through its own interface.
inline constexpr _GUID CLSID_TestSelfTouching = {0x5E1F0002, 0x0007, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x07}};
// Listed by no module.
inline constexpr _GUID CLSID_TestUnknown = {0x5E1F0002, 0x00FF, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0xFF}};

// The negative result CLSID_TestRefused and CLSID_TestNullRefused report.
constexpr HRESULT kRefusedResult = static_cast<HRESULT>(0x80040ABCu);

// The destructor is protected and not virtual, so an object can't be deleted through this
// interface; a holder can only give up its reference with Release().
class ITestFoo : public IUnknown {
public:
    virtual IComponentFactory* Factory() = 0;
    // The result of creating the inner CLSID_TestFoo (CLSID_TestMaker only; 0 otherwise).
    virtual HRESULT InnerResult() = 0;

protected:
    ~ITestFoo() = default;
};

inline std::atomic<int> g_destroyed{0};

class CTestFoo final : public ITestFoo, public FRAMEWORKSDK::CFrameUnknown {
public:
    // Plain does nothing extra. Maker acts in the constructor and SelfTouching in the destructor.
    enum class Kind { Plain, Maker, SelfTouching };

    CTestFoo(IUnknown* outer, IComponentFactory* factory, Kind kind)
        : CFrameUnknown("TestFoo", outer, factory), kind_(kind) {
        // Without a factory a Maker creates nothing: inner_ stays null and InnerResult() answers
        // S_OK, the same as for the other kinds.
        if (kind_ == Kind::Maker && factory) {
            void* out = nullptr;
            innerResult_ = factory->CreateComponent(CLSID_TestFoo, IID_ITestFoo, nullptr, &out);
            // The void pointer is read as IUnknown first and then cast down, the same path as
            // as<T>(). A null passes through both casts and stays null.
            inner_ = static_cast<ITestFoo*>(static_cast<IUnknown*>(out));
        }
    }
    ~CTestFoo() override {
        // Gives back the reference that CreateComponent handed to the constructor.
        if (inner_) inner_->Release();
        if (kind_ == Kind::SelfTouching) {
            // Both calls go through GetOwner() while the object is already being destroyed, so the
            // count rises and falls again here. That fall must not start a second destruction.
            AddRef();
            Release();
        }
        // Comes after the reference pair, so a destructor entered again from that Release() would
        // add more than one to the count.
        ++g_destroyed;
    }

    // The three IUnknown methods hold no logic of their own. Identity and lifetime belong to the
    // owner, as COM aggregation requires, while NonDelegatingQueryInterface below answers for this
    // object itself.
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    IComponentFactory* Factory() override { return GetComponentFactory(); }
    HRESULT InnerResult() override { return innerResult_; }

    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override {
        // The cast picks the ITestFoo base, since the class has two bases and the caller must get
        // the address of that one. A null out or another id is left to CFrameUnknown.
        if (out && iid == IID_ITestFoo) return GetComponentInterface(static_cast<ITestFoo*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }

    // The kind is a template argument because a row stores a plain function with these three
    // parameters, which leaves no place to pass it at run time.
    template <Kind K>
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result) {
        *result = S_OK;
        return new CTestFoo(outer, factory, K);
    }
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateRefused(IUnknown* outer, IComponentFactory* factory,
                                                              HRESULT* result) {
        *result = kRefusedResult;
        return new CTestFoo(outer, factory, Kind::Plain);
    }
    // The result is not written, so the caller goes on seeing whatever it stored there before the
    // call.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateNullSilent(IUnknown*, IComponentFactory*, HRESULT*) {
        return nullptr;
    }
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateNullOk(IUnknown*, IComponentFactory*, HRESULT* result) {
        *result = S_OK;
        return nullptr;
    }
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateNullRefused(IUnknown*, IComponentFactory*,
                                                                  HRESULT* result) {
        *result = kRefusedResult;
        return nullptr;
    }

private:
    Kind kind_;
    ITestFoo* inner_ = nullptr;
    HRESULT innerResult_ = S_OK;
};

// The rows of every CTestFoo class, in the order a module lists them.
inline const ComponentTemplate kFooRows[] = {
    {"Foo", &CLSID_TestFoo, nullptr, CTestFoo::CreateInstance<CTestFoo::Kind::Plain>},
    {"Refused", &CLSID_TestRefused, nullptr, CTestFoo::CreateRefused},
    {"NullSilent", &CLSID_TestNullSilent, nullptr, CTestFoo::CreateNullSilent},
    {"NullOk", &CLSID_TestNullOk, nullptr, CTestFoo::CreateNullOk},
    {"NullRefused", &CLSID_TestNullRefused, nullptr, CTestFoo::CreateNullRefused},
    {"Maker", &CLSID_TestMaker, nullptr, CTestFoo::CreateInstance<CTestFoo::Kind::Maker>},
    {"SelfTouching", &CLSID_TestSelfTouching, nullptr,
     CTestFoo::CreateInstance<CTestFoo::Kind::SelfTouching>},
};
// Computed from the array, so a new row is counted without a change here; the rows above give 7.
inline constexpr int32_t kFooRowCount = sizeof kFooRows / sizeof kFooRows[0];

// An outer object that counts what its aggregated inner object sends it.
class CountingOuter final : public IUnknown {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        // Counts and remembers the request before refusing it, so a test can check both that the
        // query arrived and which id it carried.
        ++queries;
        lastIid = iid;
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // Returns the running total of calls, not a live reference count. Release() never deletes, so
    // the object can sit on the stack, and its first call answers 1.
    uint32_t AddRef() override { return static_cast<uint32_t>(++addRefs); }
    uint32_t Release() override { return static_cast<uint32_t>(++releases); }

    int queries = 0;
    int addRefs = 0;
    int releases = 0;
    _GUID lastIid{};
};

// Collects the framework's log lines while it is alive.
class LogCapture {
public:
    // Registers its own address as the sink's user pointer, which is why copying is deleted and
    // the object must stay in place while it captures.
    LogCapture() { FRAMEWORKSDK::SetFrameworkLogSink(&LogCapture::sink, this); }
    // Sets the sink to null and does not bring back one that was set earlier.
    ~LogCapture() { FRAMEWORKSDK::SetFrameworkLogSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Returns a copy made under the lock, as a line may arrive from another thread. lines() and
    // levels() lock separately, so a line logged between the two calls can make their sizes
    // differ.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::vector<int> levels() {
        std::lock_guard<std::mutex> lock(mutex_);
        return levels_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
        levels_.clear();
    }

private:
    static void sink(void* user, int level, const char* text) {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> lock(self->mutex_);
        // Text and level are added under one lock, so entry i of levels_ belongs to entry i of
        // lines_.
        self->lines_.emplace_back(text);
        self->levels_.push_back(level);
    }

    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int> levels_;
};

// For interface pointers returned through a void**. T must derive from IUnknown, and nothing
// checks that the object really is a T.
template <typename T>
T* as(void* p) {
    return static_cast<T*>(static_cast<IUnknown*>(p));
}

}  // namespace fwtest
