// The AppShare module's entry points: the registration table, the module information, the
// template rows, the "vncmp" log opened once and released when the module may unload, and the
// forwarders into the framework log, where the video library logs once a component is created.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "appshare/module/AppShareModule.h"
#include "appshare/rfb/params/ComponentLogger.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/vncmp/VncMpLog.h"
#include "interfaces/IVncHostMP.h"
#include "interfaces/IVncViewMP.h"
#include "keystone/framework/FrameLog.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocator.h"
#include "support/RecordingFrameLog.h"

namespace {

rfb::LogWriter moduleTestLog("ModuleTest");

// The recording log with its references counted and its wide lines kept as "W:<text>".
class LineLog : public kvtest::RecordingLog {
public:
    int refs = 0;

    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override { return uint32_t(--refs); }
    HRESULT RealPrintW2(const wchar_t* format, va_list args) override {
        wchar_t text[512];
        std::vswprintf(text, 512, format, args);
        std::string narrow;
        for (const wchar_t* p = text; *p; ++p) narrow += char(*p);
        return RealPrintA("W:%s", narrow.c_str());
    }
};

// The factory as the module sees it: it hands out a log allocator that gives `log`.
class LogFactory : public IComponentFactory, public IWLogAllocator {
public:
    struct Opened {
        std::wstring name;
        int level, mode;
    };
    std::vector<Opened> opened;
    LineLog log;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        *out = iid == IID_IWLogAllocator ? static_cast<IWLogAllocator*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(const _GUID&, const _GUID&, IUnknown*, void** out) override {
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT EnumCategory(const _GUID&, EnumCategoryCallback, uint64_t) override { return S_OK; }
    HRESULT Alloc(const wchar_t* name, int level, int mode, IWLog** out) override {
        opened.push_back({name, level, mode});
        log.AddRef();
        *out = &log;
        return S_OK;
    }
    HRESULT Alloc2(const wchar_t* name, int level, int mode, signed char, IWLog** out) override {
        return Alloc(name, level, mode, out);
    }
    HRESULT SetLogSaveDays(int) override { return S_OK; }
};

TEST(AppShareModule, RegistrationTableOfTheBasicSizeOnly) {
    EXPECT_EQ(PMDll_AppShare(nullptr), E_POINTER);

    ComponentDll wrong{};
    wrong.size = 64;
    EXPECT_EQ(PMDll_AppShare(&wrong), E_FAIL);
    EXPECT_EQ(wrong.GetInfo, nullptr);
    EXPECT_EQ(wrong.GetComponentObject, nullptr);
    EXPECT_EQ(wrong.CanUnloadNow, nullptr);
    EXPECT_EQ(wrong.CreateComponent, nullptr);

    ComponentDll table{};
    table.size = 40;
    ASSERT_EQ(kComponentDllBasicSize, 40u);
    ASSERT_EQ(PMDll_AppShare(&table), S_OK);
    EXPECT_EQ(table.GetInfo, &WDllGetInfo_AppShare);
    EXPECT_EQ(table.GetComponentObject, &WDllGetComponentObject_AppShare);
    EXPECT_EQ(table.CanUnloadNow, &WDllCanUnloadNow_AppShare);
    EXPECT_EQ(table.CreateComponent, &WDllCreateComponent_AppShare);
    EXPECT_EQ(table.InitFrameWork, nullptr);
}

TEST(AppShareModule, InformationAndTemplateRows) {
    uint32_t version = 0, second = 0, third = 99;
    EXPECT_EQ(WDllGetInfo_AppShare(&version, &second, &third), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(third, 0u);
    EXPECT_EQ(WDllGetInfo_AppShare(nullptr, nullptr, nullptr), S_OK);

    const ComponentTemplate* rows = nullptr;
    int32_t count = 0;
    EXPECT_EQ(WDllGetComponentObject_AppShare(&rows, &count), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(static_cast<const char*>(rows[0].name), "VncHostMP");
    EXPECT_EQ(*rows[0].clsid, CLSID_VncHostMP);
    EXPECT_STREQ(static_cast<const char*>(rows[1].name), "VncViewMP");
    EXPECT_EQ(*rows[1].clsid, CLSID_VncViewMP);
    EXPECT_EQ(rows[0].category, nullptr);
}

TEST(AppShareModule, TheVncmpLogIsOpenedOnceAndReleasedWhenTheModuleMayUnload) {
    LogFactory factory;
    const _GUID unknown = {0xDEADBEEF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    void* out = &factory;
    EXPECT_EQ(WDllCreateComponent_AppShare(unknown, IID_IUnknown, nullptr, &factory, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(WDllCreateComponent_AppShare(unknown, IID_IUnknown, nullptr, &factory, &out), E_FAIL);
    ASSERT_EQ(factory.opened.size(), 1u);
    EXPECT_EQ(factory.opened[0].name, L"vncmp");
    EXPECT_EQ(factory.opened[0].level, 3);
    EXPECT_EQ(factory.opened[0].mode, 2);
    EXPECT_EQ(g_pVncMpLog.load(), &factory.log);
    EXPECT_EQ(factory.log.refs, 1);
    // Each creation first initialises the video library with the module's framework-log
    // printer, so the library's own line lands in the framework log (here the same log).
    const std::vector<std::string> creation = {"Initialized video,Module = 0.\n",
                                               "Create WncMP Component,Version = 03.08.05.00.\n"};
    std::vector<std::string> twice = creation;
    twice.insert(twice.end(), creation.begin(), creation.end());
    // (The plug-in bindings log lines of their own in between.)
    auto moduleLines = [&] {
        std::vector<std::string> kept;
        for (const std::string& line : factory.log.lines())
            if (line.rfind("Initialized video", 0) == 0 || line.rfind("Create WncMP", 0) == 0 ||
                line.rfind("ModuleTest", 0) == 0)
                kept.push_back(line);
        return kept;
    };
    EXPECT_EQ(moduleLines(), twice);

    // The RFB code's log writers reach the same log through the "vncmp" logger.
    rfb::LogWriter::setLogParams("ModuleTest:vncmp:100");
    moduleTestLog.info("hello %d", 1);
    rfb::LogWriter::setLogParams("*::0");
    EXPECT_EQ(factory.log.lines().back(), "ModuleTest: hello 1\n");

    // While a framework object lives the module stays, and so does the log.
    {
        CMemoryAllocator* live = new CMemoryAllocator(nullptr, nullptr);
        live->NonDelegatingAddRef();
        EXPECT_EQ(WDllCanUnloadNow_AppShare(), S_FALSE);
        EXPECT_EQ(g_pVncMpLog.load(), &factory.log);
        live->NonDelegatingRelease();
    }
    EXPECT_EQ(WDllCanUnloadNow_AppShare(), S_OK);
    EXPECT_EQ(g_pVncMpLog.load(), nullptr);
    EXPECT_EQ(factory.log.refs, 0);
    VncMpLogPrint("after %d", 1);
    EXPECT_EQ(moduleLines().size(), 5u);

    // A later creation opens it again.
    EXPECT_EQ(WDllCreateComponent_AppShare(unknown, IID_IUnknown, nullptr, &factory, &out), E_FAIL);
    EXPECT_EQ(factory.opened.size(), 2u);
    EXPECT_EQ(WDllCanUnloadNow_AppShare(), S_OK);
}

TEST(AppShareModule, PrintForwardersWriteToTheFrameworkLog) {
    WVncLogPrintA("nothing %d", 0);  // no framework log: no effect
    LineLog frame;                   // installs itself as the framework log
    WVncLogPrintA("encoder %s %d\n", "x264", 3);
    WVncLogPrintW(L"wide %ls %d\n", L"text", 4);
    EXPECT_EQ(frame.lines(), (std::vector<std::string>{"encoder x264 3\n", "W:wide text 4\n"}));
}

}  // namespace
