// Starting the framework, the module registry and creation through IComponentFactory.
#include <array>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkLogFile.h"
#include "TestComponents.h"
#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameWork.h"
#include "keystone/framework/FrameWorkModule.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

using namespace fwtest;
using FRAMEWORKSDK::CFrameBaseObject;

namespace {

// The ids differ only in their first field, so moduleClass(12) starts with 0x3C0D000C. In kClass
// the index is the number of the module that lists the class; no row uses index 0, the framework
// module's place.
constexpr _GUID moduleClass(uint32_t n) {
    return {0x3C0D0000u + n, 0x0001, 0x4000, {0x90, 0, 0, 0, 0, 0, 0, 0}};
}

inline constexpr _GUID kClass[] = {moduleClass(0), moduleClass(1), moduleClass(2), moduleClass(3),
                                   moduleClass(4), moduleClass(5), moduleClass(6), moduleClass(7)};
// Second classes of modules 2, 3 and 5, numbered ten above the module.
inline constexpr _GUID kClass12 = moduleClass(12);
inline constexpr _GUID kClass13 = moduleClass(13);
inline constexpr _GUID kClass15 = moduleClass(15);
// Listed by modules 4 and 5.
inline constexpr _GUID kShared = moduleClass(100);
inline constexpr _GUID CATID_A = {0xCA7E0000, 0x000A, 0x4000, {0xA0, 0, 0, 0, 0, 0, 0, 0x0A}};
inline constexpr _GUID CATID_B = {0xCA7E0000, 0x000B, 0x4000, {0xA0, 0, 0, 0, 0, 0, 0, 0x0B}};
inline constexpr _GUID kZero = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Almost every row shares this creator, so the object made does not tell which module made it. The
// tests use the creations counters for that.
constexpr auto kPlainFoo = CTestFoo::CreateInstance<CTestFoo::Kind::Plain>;

// The seven ordinary modules of the table, in its order after the framework module:
// 1 holds every CTestFoo class, 2 and 5 have classes of category A, 3 one of category B,
// 4 and 5 both list kShared.
const ComponentTemplate kRows1[] = {
    {"Foo", &CLSID_TestFoo, nullptr, kPlainFoo},
    {"Refused", &CLSID_TestRefused, nullptr, CTestFoo::CreateRefused},
    {"NullSilent", &CLSID_TestNullSilent, nullptr, CTestFoo::CreateNullSilent},
    {"NullOk", &CLSID_TestNullOk, nullptr, CTestFoo::CreateNullOk},
    {"NullRefused", &CLSID_TestNullRefused, nullptr, CTestFoo::CreateNullRefused},
    {"Maker", &CLSID_TestMaker, nullptr, CTestFoo::CreateInstance<CTestFoo::Kind::Maker>},
    {"Module1", &kClass[1], nullptr, kPlainFoo},
};
const ComponentTemplate kRows2[] = {{"Module2", &kClass[2], &CATID_A, kPlainFoo},
                                    {"Module2b", &kClass12, &CATID_A, kPlainFoo}};
// Three kinds of row in one module: a class without a category, a category without a class, and a
// complete one. Only the last may appear when CATID_B is listed.
const ComponentTemplate kRows3[] = {{"Module3", &kClass[3], nullptr, kPlainFoo},
                                    {"NoClass", nullptr, &CATID_B, kPlainFoo},
                                    {"Module3b", &kClass13, &CATID_B, kPlainFoo}};
const ComponentTemplate kRows4[] = {{"Module4", &kClass[4], nullptr, kPlainFoo},
                                    {"Shared", &kShared, nullptr, kPlainFoo}};
const ComponentTemplate kRows5[] = {{"Module5", &kClass[5], nullptr, kPlainFoo},
                                    {"Shared", &kShared, nullptr, kPlainFoo},
                                    {"Module5b", &kClass15, &CATID_A, kPlainFoo}};
const ComponentTemplate kRows6[] = {{"Module6", &kClass[6], nullptr, kPlainFoo}};
const ComponentTemplate kRows7[] = {{"Module7", &kClass[7], nullptr, kPlainFoo}};

// What one fixture module reports, and how often it was asked to create something. The counter is
// atomic because one test creates from several threads at once.
struct ModuleState {
    const ComponentTemplate* rows;
    int32_t count;
    uint32_t version;
    std::atomic<int> creations;
};

// Takes the array by reference, so the count follows the table when rows are added, and a plain
// pointer does not compile.
template <size_t N>
constexpr int32_t rowCount(const ComponentTemplate (&)[N]) {
    return static_cast<int32_t>(N);
}

// The index is the module number used as N in FixtureModule. Slot 0 only keeps the numbering
// straight, since the framework module has its own entry function.
std::array<ModuleState, 8> g_modules = {{{nullptr, 0, 0, {0}},
                                         {kRows1, rowCount(kRows1), 0, {0}},
                                         {kRows2, rowCount(kRows2), 0, {0}},
                                         {kRows3, rowCount(kRows3), 0, {0}},
                                         {kRows4, rowCount(kRows4), 0, {0}},
                                         {kRows5, rowCount(kRows5), 0, {0}},
                                         {kRows6, rowCount(kRows6), 0, {0}},
                                         {kRows7, rowCount(kRows7), 0, {0}}}};

// An ordinary module as each later module's PMDll_<Module> behaves.
template <int N>
struct FixtureModule {
    // The version is read from g_modules at the time of the call, so a test can change it as long
    // as it does so before the framework starts.
    static HRESULT GetInfo(uint32_t* version, uint32_t* second, uint32_t* third) {
        if (version) *version = g_modules[N].version;
        if (second) *second = 1;
        if (third) *third = 0;
        return S_OK;
    }
    static HRESULT GetComponentObject(const ComponentTemplate** rows, int32_t* count) {
        if (rows) *rows = g_modules[N].rows;
        if (count) *count = g_modules[N].count;
        return S_OK;
    }
    static HRESULT CanUnloadNow() { return CPDllCanUnloadNow(); }
    static HRESULT CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                   IComponentFactory* factory, void** out) {
        // Counts requests, not successes: it rises before the rows are searched. A count of 0
        // therefore means that the registry never sent a request to this module.
        ++g_modules[N].creations;
        return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_modules[N].rows, g_modules[N].count);
    }
    static HRESULT Entry(ComponentDll* table) {
        if (!table) return E_POINTER;
        // Ordinary modules take only the basic table, while PMDll_FrameWork takes only the
        // extended one. Offering the basic table to all eight entries is what keeps the framework
        // module out of the registry.
        if (table->size != kComponentDllBasicSize) return E_FAIL;
        table->GetInfo = GetInfo;
        table->GetComponentObject = GetComponentObject;
        table->CanUnloadNow = CanUnloadNow;
        table->CreateComponent = CreateComponent;
        return S_OK;
    }
};

// FrameWork, SessionManager, AppShare, WAVDevice, WMultiAVMP, FileMP, FileManager, MultiWhiteBoard.
const ComponentEntry kEightEntries[] = {
    PMDll_FrameWork,         FixtureModule<1>::Entry, FixtureModule<2>::Entry, FixtureModule<3>::Entry,
    FixtureModule<4>::Entry, FixtureModule<5>::Entry, FixtureModule<6>::Entry, FixtureModule<7>::Entry};

// The framework object and its five services (the network service needs the socket layer,
// which this test does not link).
constexpr int32_t kFrameworkObjects = 6;

// The framework's start and release lines as its "Keystone" log holds them. The data and
// module folders point into temporary folders while it exists.
class KeystoneLog {
public:
    // Must exist before the framework starts, so that its files land in the temporary folders. The
    // new home is empty, so its Documents folder is made here.
    KeystoneLog() {
        platform::setHomeDirOverride(home_.path());
        platform::setExecutableDirOverride(module_.path());
        std::filesystem::create_directories(home_.path() + "/Documents");
    }
    // Ends the redirection before the members, and with them the temporary folders, are destroyed.
    ~KeystoneLog() {
        platform::setExecutableDirOverride("");
        platform::setHomeDirOverride("");
    }
    KeystoneLog(const KeystoneLog&) = delete;
    KeystoneLog& operator=(const KeystoneLog&) = delete;

    // The lines since the last clear(), once at least `count` of them are written.
    std::vector<std::string> lines(size_t count = 0) {
        // Waits for the total in the file, not just the new lines: with skip_ at 7, lines(2) waits
        // for 9. With count 0 it takes what is there once the skipped lines are. The min keeps the
        // start iterator in range if fewer lines than skip_ come back.
        std::vector<std::string> all = fwlog::WaitForFrameworkLines(module_.path(), skip_ + count);
        return std::vector<std::string>(all.begin() + std::min(skip_, all.size()), all.end());
    }
    // Forgets what was written, once at least `written` lines since the last clear are there.
    void clear(size_t written = 0) { skip_ = fwlog::WaitForFrameworkLines(module_.path(), skip_ + written).size(); }

private:
    kvtest::TempDir home_, module_;
    // Number of lines from the start of the log that clear() has put aside.
    size_t skip_ = 0;
};

// Entries, module states and the framework object are global, so SetUp puts them into a known
// state and TearDown checks that nothing is left. Entries go in before the start because they are
// refused once the registry is loaded.
class FrameWork : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CFrameBaseObject::ObjectsActive(), 0);
        g_destroyed = 0;
        for (ModuleState& m : g_modules) {
            // One test changes a version, so it is restored here for the next one.
            m.version = kComponentModuleVersion;
            m.creations = 0;
        }
        ASSERT_EQ(FWSetComponentEntrys(kEightEntries, 8), S_OK);
    }
    void TearDown() override {
        // The test's own reference goes before the framework does. A test that has already given
        // it up sets factory_ to null to avoid a second release.
        if (factory_) factory_->Release();
        FWReleaseFrameWork();
        DllReleaseFrameWork_FrameWork();  // what a failed start left behind
        // Goes back to the built-in entries. It can only succeed once the framework is gone, so it
        // also checks the release.
        EXPECT_EQ(FWSetComponentEntrys(nullptr, 0), S_OK);
        EXPECT_EQ(g_pFrameWork, nullptr);
        EXPECT_EQ(CFrameBaseObject::ObjectsActive(), 0);
    }

    // A failed ASSERT in here ends only this helper; the calling test carries on.
    void start() {
        ASSERT_EQ(FWInitFrameWorkFromPath(0, L"/opt/korvani/framework", L"", &factory_), S_OK);
        ASSERT_NE(factory_, nullptr);
    }

    // Creates class `clsid` asking for ITestFoo; returns the result and releases the object.
    HRESULT createAndRelease(const _GUID& clsid) {
        void* out = nullptr;
        HRESULT hr = factory_->CreateComponent(clsid, IID_ITestFoo, nullptr, &out);
        // A successful creation always comes with an object, since the factory turns a null one
        // into an error. The caller's reference is the only one, so this release destroys it.
        if (SUCCEEDED(hr)) as<ITestFoo>(out)->Release();
        return hr;
    }

    KeystoneLog log_;
    IComponentFactory* factory_ = nullptr;
};

// Compared as a whole and in order, and its size tells the tests how many lines to wait for. A new
// log line during the start has to be added here.
const std::vector<std::string> kStartLines = {
    "InitFrameWork::Finish init log allocator.\n",
    "TryLoadComponentDll,Call function failed.\n",  // the framework module refuses the basic table
    "InitFrameWork::Finish load components.\n",
    "InitFrameWork::Finish init memory allocator.\n",
    "InitFrameWork::Finish start timer allocator.\n",
    "InitFrameWork::Finish init IPList.\n",
    "InitFrameWork::Framework init success.\n",
};

TEST_F(FrameWork, RegistryKeepsTheSevenOrdinaryModulesOfTheEight) {
    start();
    EXPECT_EQ(log_.lines(kStartLines.size()), kStartLines);
    // Each class belongs to one module only, so every counter must stand at exactly 1 afterwards.
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(createAndRelease(kClass[n]), S_OK);
        EXPECT_EQ(g_modules[n].creations, 1);
    }
    // The framework module itself is not in the registry.
    void* out = &out;
    EXPECT_EQ(factory_->CreateComponent(CLSID_FrameWork, IID_IUnknown, nullptr, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    // A class listed by two modules is created by the first one.
    EXPECT_EQ(createAndRelease(kShared), S_OK);
    // One creation for kClass[4] and one for kShared. Module 5 lists kShared too but stays at the
    // 1 from the loop.
    EXPECT_EQ(g_modules[4].creations, 2);
    EXPECT_EQ(g_modules[5].creations, 1);
}

TEST_F(FrameWork, ModuleReportingAnotherVersionIsDropped) {
    g_modules[4].version = 0x1000002;
    start();
    std::vector<std::string> expected = kStartLines;
    // Goes in at index 2, after the framework module's refusal: module 4 comes later in the entry
    // table, but loading is not yet finished. 0x1000002 is 16777218 in decimal.
    expected.insert(expected.begin() + 2, "TryLoadComponentDll,Version mismatch,Version = 16777218.\n");
    EXPECT_EQ(log_.lines(expected.size()), expected);
    EXPECT_EQ(createAndRelease(kClass[4]), E_FAIL);
    // The dropped module is not even asked, so the failure comes from the registry and not from
    // the module.
    EXPECT_EQ(g_modules[4].creations, 0);
    EXPECT_EQ(createAndRelease(kShared), S_OK);  // now module 5's
    EXPECT_EQ(g_modules[5].creations, 1);
    for (int n : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(createAndRelease(kClass[n]), S_OK) << n;
}

// Every failure must leave a null out pointer and no extra live object, whether the class is
// unknown, the creator fails or the requested interface is missing. The creator's own negative
// result is passed on; a null object gets an error even when the creator reported success.
TEST_F(FrameWork, CreationThroughTheFactoryByClassId) {
    start();
    struct Case {
        const char* what;
        const _GUID* clsid;
        const _GUID* iid;
        HRESULT expected;
        int destroyed;  // objects made and destroyed again by the creation itself
    };
    const Case cases[] = {
        {"unknown class", &CLSID_TestUnknown, &IID_ITestFoo, E_FAIL, 0},
        {"negative result with an object", &CLSID_TestRefused, &IID_ITestFoo, kRefusedResult, 1},
        {"interface the object lacks", &CLSID_TestFoo, &IID_ITestBar, E_NOINTERFACE, 1},
        {"null, result untouched", &CLSID_TestNullSilent, &IID_ITestFoo, E_FAIL, 0},
        {"null with result 0", &CLSID_TestNullOk, &IID_ITestFoo, E_OUTOFMEMORY, 0},
        {"null with a negative result", &CLSID_TestNullRefused, &IID_ITestFoo, kRefusedResult, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_destroyed = 0;
        void* out = &out;
        EXPECT_EQ(factory_->CreateComponent(*c.clsid, *c.iid, nullptr, &out), c.expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(g_destroyed, c.destroyed);
        // Checked after each case, so a leak is reported under the case that caused it.
        EXPECT_EQ(CFrameBaseObject::ObjectsActive(), kFrameworkObjects);
    }
    EXPECT_EQ(factory_->CreateComponent(CLSID_TestFoo, IID_ITestFoo, nullptr, nullptr), E_POINTER);
    // The null out pointer is checked before the class is looked up: an unknown class gives
    // E_POINTER here, not E_FAIL.
    EXPECT_EQ(factory_->CreateComponent(CLSID_TestUnknown, IID_ITestFoo, nullptr, nullptr), E_POINTER);

    // A created component holds the factory that made it and one reference for the caller.
    void* out = nullptr;
    ASSERT_EQ(factory_->CreateComponent(CLSID_TestFoo, IID_ITestFoo, nullptr, &out), S_OK);
    ITestFoo* foo = as<ITestFoo>(out);
    EXPECT_EQ(foo->Factory(), factory_);
    g_destroyed = 0;
    EXPECT_EQ(foo->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

// The second creation runs while the first is still inside the factory, on the same thread. A
// factory that held a non-recursive lock while calling the creator would hang here.
TEST_F(FrameWork, ComponentCreatesAnotherFromItsConstructor) {
    start();
    void* out = nullptr;
    ASSERT_EQ(factory_->CreateComponent(CLSID_TestMaker, IID_ITestFoo, nullptr, &out), S_OK);
    ITestFoo* maker = as<ITestFoo>(out);
    EXPECT_EQ(maker->InnerResult(), S_OK);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), kFrameworkObjects + 2);
    // The maker owns the object it made, so this one release destroys both.
    maker->Release();
    EXPECT_EQ(g_destroyed, 2);
}

TEST_F(FrameWork, CreationsFromManyThreadsLeaveNoObjectBehind) {
    start();
    constexpr int kThreads = 4;
    constexpr int kRounds = 250;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                void* out = nullptr;
                // The index runs from 1 to 7 and each thread starts one module further on: thread
                // 0 at module 1, thread 3 at module 4. So different modules are in use at the same
                // time.
                if (FAILED(factory_->CreateComponent(kClass[1 + (t + i) % 7], IID_ITestFoo, nullptr, &out))) {
                    ++failures;
                    continue;
                }
                ITestFoo* foo = as<ITestFoo>(out);
                // One extra reference is taken and dropped before the caller's own goes, so every
                // object must be destroyed exactly once: 4 * 250 = 1000.
                foo->AddRef();
                foo->Release();
                foo->Release();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(g_destroyed, kThreads * kRounds);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), kFrameworkObjects);
}

// The callback is a plain function without captures, so it leaves what it receives in globals.
// Tests clear the list before each listing.
std::vector<std::pair<_GUID, _GUID>> g_enumerated;
uint64_t g_enumUser = 0;

int collect(const _GUID& catid, const _GUID& clsid, uint64_t user) {
    g_enumerated.emplace_back(catid, clsid);
    g_enumUser = user;
    // A result of 0 lets the listing go on, as the three classes of CATID_A show.
    return 0;
}

// The order is that of the entry table and then of the rows: both classes of module 2 come before
// the one of module 5. A category without classes is no error; the callback is just not called.
TEST_F(FrameWork, EnumCategoryListsTheCategoryInRegistrationOrder) {
    start();
    EXPECT_EQ(factory_->EnumCategory(CATID_A, nullptr, 0), E_POINTER);

    struct Case {
        const _GUID* catid;
        std::vector<const _GUID*> classes;
    };
    const Case cases[] = {
        {&CATID_A, {&kClass[2], &kClass12, &kClass15}},
        {&CATID_B, {&kClass13}},  // the row without class id is not registered
        {&kZero, {}},             // classes without a category are never listed
        {&CLSID_TestFoo, {}},
    };
    for (const Case& c : cases) {
        g_enumerated.clear();
        // The user value is wider than 32 bits, so cutting it down on the way to the callback
        // would be noticed.
        EXPECT_EQ(factory_->EnumCategory(*c.catid, collect, 0xFEEDFACECAFEull), S_OK);
        // Fatal, because the loop indexes g_enumerated by the expected size.
        ASSERT_EQ(g_enumerated.size(), c.classes.size());
        for (size_t i = 0; i < c.classes.size(); ++i) {
            EXPECT_TRUE(g_enumerated[i].first == *c.catid);
            EXPECT_TRUE(g_enumerated[i].second == *c.classes[i]) << i;
            EXPECT_EQ(g_enumUser, 0xFEEDFACECAFEull);
        }
    }
}

TEST_F(FrameWork, TheBuiltInEntriesRegisterNoModule) {
    // Replaces the eight entries from SetUp, which is possible only before the start.
    ASSERT_EQ(FWSetComponentEntrys(nullptr, 0), S_OK);
    start();
    // The same seven lines appear, the refused basic table among them, so the built-in entries
    // still offer the framework module.
    EXPECT_EQ(log_.lines(kStartLines.size()), kStartLines);
    g_enumerated.clear();
    EXPECT_EQ(factory_->EnumCategory(kZero, collect, 0), S_OK);
    EXPECT_TRUE(g_enumerated.empty());
    EXPECT_EQ(createAndRelease(CLSID_TestFoo), E_FAIL);
}

// A second start reports success but hands out no factory and logs nothing. A caller cannot tell
// from the result whether its pointer was set, so it has to initialise it.
TEST_F(FrameWork, SecondStartLeavesTheFactoryOutParameterAlone) {
    start();
    // Only compared, never called through: any non-null address would do.
    auto* sentinel = reinterpret_cast<IComponentFactory*>(&log_);
    IComponentFactory* second = sentinel;
    // Waits for the lines of the first start, so that a late one is not taken for output of the
    // second.
    log_.clear(kStartLines.size());
    EXPECT_EQ(FWInitFrameWorkFromPath(0, L"/elsewhere", L"", &second), S_OK);
    EXPECT_EQ(second, sentinel);
    EXPECT_TRUE(log_.lines().empty());
    EXPECT_EQ(FWSetComponentEntrys(nullptr, 0), E_UNEXPECTED);  // the registry is loaded already
    EXPECT_EQ(createAndRelease(CLSID_TestFoo), S_OK);
}

// The path is checked before anything is made: no framework object, no log line and an untouched
// out pointer.
TEST_F(FrameWork, NullComponentPathIsRefusedWithoutEffect) {
    auto* sentinel = reinterpret_cast<IComponentFactory*>(&log_);
    IComponentFactory* out = sentinel;
    EXPECT_EQ(FWInitFrameWorkFromPath(0, nullptr, L"", &out), E_INVALIDARG);
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(g_pFrameWork, nullptr);
    EXPECT_FALSE(g_bFrameworkInitialized);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), 0);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(FrameWork, ReleaseDestroysTheFrameworkAndANewStartMakesAnother) {
    start();
    // Puts the start lines aside so that only the release is compared below.
    log_.clear(kStartLines.size());
    factory_->Release();
    factory_ = nullptr;
    EXPECT_EQ(FWReleaseFrameWork(), S_OK);
    // The log services stop last; the destructor's second release has no log left to reach.
    EXPECT_EQ(log_.lines(), (std::vector<std::string>{"ReleaseFrameWork::stoped timer allocator.\n",
                                                      "ReleaseFrameWork::cleared memory.\n",
                                                      "ReleaseFrameWork::freed all components.\n",
                                                      "ReleaseFrameWork::released log center.\n"}));
    EXPECT_EQ(g_pFrameWork, nullptr);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), 0);
    void* out = &out;
    // Without a framework object the interface request fails; it does not start one.
    EXPECT_EQ(DllGetInterface_FrameWork(IID_IComponentFactory, &out), E_UNEXPECTED);
    EXPECT_EQ(FWReleaseFrameWork(), S_OK);  // nothing left to release

    // The second start has to load the registry anew, down to its last module.
    start();
    EXPECT_EQ(createAndRelease(kClass[7]), S_OK);
}

// The test holds three references, one from the start and one from each successful query, yet
// calls Release five times. The reported count never falls below 1, and the factory still works
// afterwards.
TEST_F(FrameWork, FactoryReleasesNeverDestroyTheFrameworkObject) {
    start();
    void* out = nullptr;
    ASSERT_EQ(factory_->QueryInterface(IID_IUnknown, &out), S_OK);
    IUnknown* identity = as<IUnknown>(out);
    ASSERT_EQ(identity->QueryInterface(IID_IComponentFactory, &out), S_OK);
    EXPECT_EQ(as<IComponentFactory>(out), factory_);
    EXPECT_EQ(factory_->QueryInterface(IID_ITestFoo, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    // More releases than references: the object stays until the framework is released.
    for (int i = 0; i < 5; ++i) EXPECT_GE(factory_->Release(), 1u);
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), kFrameworkObjects);
    EXPECT_EQ(createAndRelease(kClass[3]), S_OK);
    // The references are used up, so TearDown must not release the factory again.
    factory_ = nullptr;
}

TEST_F(FrameWork, RetryAfterAFailedStartStartsTheFramework) {
    // The framework object stays after a failed start; the next start must not hand out its
    // factory as if that start had succeeded.
    EXPECT_EQ(DllInitFrameWork_FrameWork(0, nullptr, nullptr), E_INVALIDARG);
    // Calling the module's own init function leaves the object behind, unlike
    // FWInitFrameWorkFromPath, which refuses a null path before making one.
    ASSERT_NE(g_pFrameWork, nullptr);
    EXPECT_TRUE(log_.lines().empty());
    start();
    // The complete set of lines shows that the start really ran and did not return early because
    // the object already existed.
    EXPECT_EQ(log_.lines(kStartLines.size()), kStartLines);
    EXPECT_EQ(createAndRelease(kClass[1]), S_OK);
}

// A null table is an error only with a count above 0, since null with 0 selects the built-in
// entries. A refused call must leave the installed entries as they were, which the creation from
// module 6 checks.
TEST_F(FrameWork, EntriesAreCheckedWhenInstalled) {
    const ComponentEntry withNull[] = {PMDll_FrameWork, nullptr};
    EXPECT_EQ(FWSetComponentEntrys(nullptr, 2), E_POINTER);
    EXPECT_EQ(FWSetComponentEntrys(kEightEntries, -1), E_INVALIDARG);
    EXPECT_EQ(FWSetComponentEntrys(withNull, 2), E_INVALIDARG);
    // The refused calls kept the eight entries.
    start();
    EXPECT_EQ(createAndRelease(kClass[6]), S_OK);
}

// Null paths are accepted on this way in, while FWInitFrameWorkFromPath refuses a null component
// path. The modules come from the installed entries, so creation works without a folder.
TEST_F(FrameWork, StartWithoutComponentFolder) {
    ASSERT_EQ(FWInitFrameWorkFromEnv(0, nullptr, nullptr, &factory_), S_OK);
    ASSERT_NE(factory_, nullptr);
    EXPECT_EQ(createAndRelease(kClass[2]), S_OK);
}

}  // namespace
