// Reference counting, aggregation and creation from a module's rows.
#include <cstring>

#include <gtest/gtest.h>

#include "TestComponents.h"
#include "keystone/framework/ComponentDll.h"
#include "keystone/framework/FrameWorkModule.h"

using namespace fwtest;
using FRAMEWORKSDK::CFrameBaseObject;
using FRAMEWORKSDK::INonDelegatingUnknown;

namespace {

// Live objects and g_destroyed are global, so each test must start and end with no object alive. A
// leak fails the test that caused it, and the assertion in SetUp keeps the next one from running
// on wrong counts.
class ComponentModel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CFrameBaseObject::ObjectsActive(), 0);
        g_destroyed = 0;
    }
    void TearDown() override { EXPECT_EQ(CFrameBaseObject::ObjectsActive(), 0); }

    // Only the module table test reads what this captures.
    LogCapture log_;
};

// A new object as its creation function hands it over: reference count 0.
INonDelegatingUnknown* newFoo(IUnknown* outer = nullptr, CTestFoo::Kind kind = CTestFoo::Kind::Plain) {
    // Nobody owns the object yet: the caller has to take the first reference before querying or
    // releasing it.
    return new CTestFoo(outer, nullptr, kind);
}

// Follows one count through three kinds of pointer: the non-delegating one, the IUnknown identity
// and ITestFoo. Because the object has no outer object, they all move the same number.
TEST_F(ComponentModel, QueryInterfaceAnswersOwnInterfacesAndIUnknownOnly) {
    INonDelegatingUnknown* foo = newFoo();
    EXPECT_EQ(CFrameBaseObject::ObjectsActive(), 1);
    EXPECT_EQ(foo->NonDelegatingAddRef(), 1u);

    // A null out pointer is refused before a reference is taken; the exact counts further down
    // would be one too high otherwise.
    EXPECT_EQ(foo->NonDelegatingQueryInterface(IID_ITestFoo, nullptr), E_POINTER);

    void* out = &out;  // sentinel: a refused query must write null
    EXPECT_EQ(foo->NonDelegatingQueryInterface(IID_ITestBar, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    // The non-delegating identity is one stable pointer, and a non-aggregated object's
    // interfaces count on it.
    void* identity1 = nullptr;
    void* identity2 = nullptr;
    ASSERT_EQ(foo->NonDelegatingQueryInterface(IID_IUnknown, &identity1), S_OK);
    ASSERT_EQ(foo->NonDelegatingQueryInterface(IID_IUnknown, &identity2), S_OK);
    EXPECT_EQ(identity1, identity2);
    // Without an outer object the owner is the object's own identity, so interface calls end up on
    // its own count.
    EXPECT_EQ(as<IUnknown>(identity1), static_cast<CTestFoo*>(foo)->GetOwner());

    void* fooOut = nullptr;
    ASSERT_EQ(as<IUnknown>(identity1)->QueryInterface(IID_ITestFoo, &fooOut), S_OK);
    ITestFoo* iface = as<ITestFoo>(fooOut);
    EXPECT_EQ(iface->AddRef(), 5u);   // 1 + two identities + the interface + this one
    EXPECT_EQ(iface->Release(), 4u);  // from 5
    EXPECT_EQ(iface->Release(), 3u);
    EXPECT_EQ(as<IUnknown>(identity2)->Release(), 2u);
    EXPECT_EQ(as<IUnknown>(identity1)->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    // The last reference is the one taken directly after creation. Until it goes, g_destroyed has
    // to stay 0.
    EXPECT_EQ(foo->NonDelegatingRelease(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

// A destructor that takes and drops a reference on its own object brings the count back to 0 while
// it runs. Destruction must not start again then, so g_destroyed has to be exactly 1 for both
// kinds.
TEST_F(ComponentModel, LastReleaseDestroysOnceEvenWhenTheDestructorCountsItself) {
    for (CTestFoo::Kind kind : {CTestFoo::Kind::Plain, CTestFoo::Kind::SelfTouching}) {
        g_destroyed = 0;
        INonDelegatingUnknown* foo = newFoo(nullptr, kind);
        EXPECT_EQ(foo->NonDelegatingAddRef(), 1u);
        EXPECT_EQ(foo->NonDelegatingAddRef(), 2u);
        EXPECT_EQ(foo->NonDelegatingAddRef(), 3u);
        EXPECT_EQ(foo->NonDelegatingRelease(), 2u);
        EXPECT_EQ(foo->NonDelegatingRelease(), 1u);
        EXPECT_EQ(foo->NonDelegatingRelease(), 0u);
        EXPECT_EQ(g_destroyed, 1);
        EXPECT_EQ(CFrameBaseObject::ObjectsActive(), 0);
    }
}

// An aggregated object keeps two separate counts: calls on ITestFoo go to the outer object, calls
// on the inner IUnknown stay with the object itself. Only the inner count decides when it is
// destroyed.
TEST_F(ComponentModel, AggregatedInterfacesCountOnTheOuterObject) {
    CountingOuter outer;
    void* innerOut = nullptr;
    ASSERT_EQ(CPDllCreateComponent2(CLSID_TestFoo, IID_IUnknown, &outer, nullptr, &innerOut, kFooRows,
                                    kFooRowCount),
              S_OK);
    IUnknown* inner = as<IUnknown>(innerOut);
    // Creating it touched the outer object not at all.
    EXPECT_EQ(outer.addRefs + outer.releases + outer.queries, 0);

    void* fooOut = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_ITestFoo, &fooOut), S_OK);
    EXPECT_EQ(outer.addRefs, 1);  // the reference the query handed out belongs to the outer object
    ITestFoo* foo = as<ITestFoo>(fooOut);

    // One reference from the query and one from this AddRef are matched by the two releases, so
    // the outer object ends with addRefs 2 and releases 2 while the inner count has not moved.
    foo->AddRef();
    foo->Release();
    foo->Release();
    void* unused = nullptr;
    // The answer comes from the outer object: queries rises to 1 and lastIid holds the id asked
    // for.
    EXPECT_EQ(foo->QueryInterface(IID_ITestBar, &unused), E_NOINTERFACE);
    EXPECT_EQ(outer.addRefs, 2);
    EXPECT_EQ(outer.releases, 2);
    EXPECT_EQ(outer.queries, 1);
    EXPECT_TRUE(outer.lastIid == IID_ITestBar);

    // The inner count is the outer object's one reference only.
    EXPECT_EQ(inner->AddRef(), 2u);
    // The creation left the inner count at 1, so the AddRef gives 2 and two releases end it. The
    // outer object's counters play no part in this.
    EXPECT_EQ(inner->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ComponentModel, AggregatedCreationMustAskForIUnknown) {
    // Any other interface would count on the outer object while the release that ends the
    // creation destroyed the inner one under it.
    CountingOuter outer;
    void* out = &out;
    EXPECT_EQ(
        CPDllCreateComponent2(CLSID_TestFoo, IID_ITestFoo, &outer, nullptr, &out, kFooRows, kFooRowCount),
        E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    // Still 0, so the request is refused before an object is made, not made and then thrown away.
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(outer.addRefs + outer.releases + outer.queries, 0);
}

// The result is the same pointer with one reference added, which the caller then owns. With a null
// out pointer nothing is counted.
TEST_F(ComponentModel, GetComponentInterfaceTakesAReferenceThroughThePointer) {
    CountingOuter target;
    EXPECT_EQ(GetComponentInterface(&target, nullptr), E_POINTER);
    EXPECT_EQ(target.addRefs, 0);
    void* out = nullptr;
    EXPECT_EQ(GetComponentInterface(&target, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(&target));
    EXPECT_EQ(target.addRefs, 1);
}

// Rows are searched in order, and a row needs both a class id and a creator to be usable. A usable
// row that fails ends the search with its own result; later rows of the same class are not tried.
TEST_F(ComponentModel, CreationTakesTheFirstUsableRowOfTheClass) {
    const ComponentTemplate rows[] = {
        {"NoClass", nullptr, nullptr, CTestFoo::CreateRefused},
        {"NoCreator", &CLSID_TestFoo, nullptr, nullptr},
        {"Refusing", &CLSID_TestFoo, nullptr, CTestFoo::CreateRefused},
        {"Foo", &CLSID_TestFoo, nullptr, CTestFoo::CreateInstance<CTestFoo::Kind::Plain>},
    };
    void* out = &out;
    EXPECT_EQ(CPDllCreateComponent2(CLSID_TestFoo, IID_ITestFoo, nullptr, nullptr, nullptr, rows, 4),
              E_POINTER);
    // A missing table counts as "class not found" whatever the count says, and the out pointer is
    // still set to null.
    EXPECT_EQ(CPDllCreateComponent2(CLSID_TestFoo, IID_ITestFoo, nullptr, nullptr, &out, nullptr, 4), E_FAIL);
    EXPECT_EQ(out, nullptr);
    // The row without creator is skipped, the refusing one is taken before the good one.
    EXPECT_EQ(CPDllCreateComponent2(CLSID_TestFoo, IID_ITestFoo, nullptr, nullptr, &out, rows, 4),
              kRefusedResult);
    // The refusing creator did make an object, and the failed creation destroyed it again. The Foo
    // made below is the second one counted.
    EXPECT_EQ(g_destroyed, 1);
    // Passing only the last row gets past the refusing one.
    ASSERT_EQ(CPDllCreateComponent2(CLSID_TestFoo, IID_ITestFoo, nullptr, nullptr, &out, rows + 3, 1), S_OK);
    // The caller holds exactly one reference.
    EXPECT_EQ(as<ITestFoo>(out)->Release(), 0u);
    EXPECT_EQ(g_destroyed, 2);
}

TEST_F(ComponentModel, FrameworkModuleTakesOnlyTheWholeTable) {
    EXPECT_EQ(PMDll_FrameWork(nullptr), E_POINTER);

    ComponentDll basic;
    // A known byte pattern makes a stray write by the refused call visible in the memcmp. The size
    // is set afterwards because the fill covers it too.
    std::memset(&basic, 0xAB, sizeof basic);
    basic.size = kComponentDllBasicSize;
    ComponentDll before = basic;
    EXPECT_EQ(PMDll_FrameWork(&basic), E_FAIL);
    EXPECT_EQ(std::memcmp(&basic, &before, sizeof basic), 0);

    ComponentDll table{};
    table.size = kComponentDllExtendedSize;
    ASSERT_EQ(PMDll_FrameWork(&table), S_OK);
    EXPECT_EQ(table.InitFrameWork, &DllInitFrameWork_FrameWork);
    EXPECT_EQ(table.ReleaseFrameWork, &DllReleaseFrameWork_FrameWork);
    EXPECT_EQ(table.GetInterface, &DllGetInterface_FrameWork);

    // The start values all differ from the expected 0x1000001, 1 and 0, so an output left
    // unwritten fails the test.
    uint32_t version = 0, second = 7, third = 7;
    EXPECT_EQ(table.GetInfo(&version, &second, &third), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(third, 0u);
    // Each output is optional, so a caller may ask for just the ones it needs.
    EXPECT_EQ(table.GetInfo(nullptr, nullptr, nullptr), S_OK);

    const ComponentTemplate* rows = nullptr;
    int32_t count = 0;
    EXPECT_EQ(table.GetComponentObject(&rows, &count), S_OK);
    // Fatal, because rows[0] is read next.
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(static_cast<const char*>(rows[0].name), "FrameWorkObject");
    EXPECT_TRUE(*rows[0].clsid == CLSID_FrameWork);
    EXPECT_EQ(rows[0].category, nullptr);

    // The framework object is never made through a factory.
    void* out = &out;
    EXPECT_EQ(table.CreateComponent(CLSID_FrameWork, IID_IUnknown, nullptr, nullptr, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    // The whole list is compared: all the calls above, refused ones included, wrote this single
    // line at level 2.
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"Create framework Component,Version = 03.08.05.03.\n"});
    EXPECT_EQ(log_.levels(), std::vector<int>{2});
}

// The results follow the COM convention: 0 (S_OK) means the module may be unloaded, 1 (S_FALSE)
// means an object is still alive.
TEST_F(ComponentModel, UnloadCheckFollowsTheLiveObjects) {
    EXPECT_EQ(CPDllCanUnloadNow(), 0);
    EXPECT_EQ(DllCanUnloadNow_FrameWork(), 0);
    INonDelegatingUnknown* foo = newFoo();
    foo->NonDelegatingAddRef();
    EXPECT_EQ(CPDllCanUnloadNow(), 1);
    foo->NonDelegatingRelease();
    EXPECT_EQ(CPDllCanUnloadNow(), 0);
}

}  // namespace
