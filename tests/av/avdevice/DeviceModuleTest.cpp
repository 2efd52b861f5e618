// The device module's entries (registration table, information, the six template rows, one
// log and one manager however many components are made, unloading with one object left) and
// the global device manager over the synthetic sound device with two listed inputs: the audio
// list and its codes, engines, the video list, plug-ins (a double) and captures (a double).
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "DeviceTestSupport.h"
#include "av/avdevice/AVDeviceModule.h"
#include "interfaces/IAudioDevice.h"
#include "av/avdevice/IAudioGroup.h"
#include "av/avdevice/IAudioProcessor.h"
#include "interfaces/IVideoDevice.h"
#include "VideoCaptureDouble.h"
#include "interfaces/IVideoRenderManager.h"
#include "av/avdevice/NormalSpeexEngine.h"
#include "av/avdevice/PluginAudioEngine.h"

namespace {

using WAVDevice::CGlobalDeviceManager;

// The tests come in three groups. The first calls the module's plain entry functions and checks
// the tables they fill. The second creates components through the module entry and follows the
// shared log and manager from the first creation to the unloading. The third talks to the manager
// directly; there the numbers passed to it are list positions, and much depends on how it treats
// positions that are not listed. Plug-ins, captures and sinks are small doubles that do little
// more than exist.
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);

TEST(DeviceModule, RegistrationTableInformationAndTemplates) {
    EXPECT_EQ(E_POINTER, PMDll_WAVDevice(nullptr));
    ComponentDll wrong{};
    // The caller states the size of its table first. Any value the module does not expect, like 64
    // here, makes it refuse and leave the entries untouched; 40 is accepted below.
    wrong.size = 64;
    EXPECT_EQ(E_FAIL, PMDll_WAVDevice(&wrong));
    EXPECT_EQ(nullptr, wrong.GetInfo);
    ComponentDll table{};
    table.size = 40;
    ASSERT_EQ(S_OK, PMDll_WAVDevice(&table));
    EXPECT_EQ(&WDllGetInfo_WAVDevice, table.GetInfo);
    EXPECT_EQ(&WDllGetComponentObject_WAVDevice, table.GetComponentObject);
    EXPECT_EQ(&WDllCanUnloadNow_WAVDevice, table.CanUnloadNow);
    EXPECT_EQ(&WDllCreateComponent_WAVDevice, table.CreateComponent);

    // `reserved` starts at 9 so that the 0 expected below must have been written by the call.
    uint32_t version = 0, kind = 0, reserved = 9;
    EXPECT_EQ(S_OK, WDllGetInfo_WAVDevice(&version, &kind, &reserved));
    EXPECT_EQ(0x1000001u, version);
    EXPECT_EQ(1u, kind);
    EXPECT_EQ(0u, reserved);
    // Each output is optional: null pointers are skipped and the call still succeeds.
    EXPECT_EQ(S_OK, WDllGetInfo_WAVDevice(nullptr, nullptr, nullptr));

    const ComponentTemplate* rows = nullptr;
    int32_t count = 0;
    ASSERT_EQ(S_OK, WDllGetComponentObject_WAVDevice(&rows, &count));
    struct Row {
        const char* name;
        _GUID clsid;
    };
    // The order matters, because the rows are compared by index.
    const Row expected[] = {{"VideoRenderManager", CLSID_VideoRenderManager}, {"VideoDevice", CLSID_VideoDevice},
                            {"GlobalDeviceManager", CLSID_AVDevManager},     {"AudioDevice", CLSID_AudioDevice},
                            {"AudioProcessor", CLSID_AudioProcessor},         {"AudioGroup", CLSID_AudioGroup}};
    ASSERT_EQ(6, count);
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(expected[i].name, static_cast<const char*>(rows[i].name)) << i;
        EXPECT_EQ(expected[i].clsid, *rows[i].clsid) << i;
        EXPECT_EQ(nullptr, rows[i].category) << i;
    }
    // The written form of the manager's class id.
    EXPECT_EQ((_GUID{0x02C99EAE, 0xF379, 0x4236, {0xA6, 0x77, 0x82, 0xF0, 0x40, 0x85, 0x1A, 0x47}}), *rows[2].clsid);
}

// Starts without a module log, so that the first component creation has to open one through the
// factory, where the tests can count it.
class Module : public devtest::SyntheticSound {
protected:
    void SetUp() override {
        SyntheticSound::SetUp();
        // The module installs its own log.
        WAVDevice::SetModuleLog(nullptr);
    }
    // Counts lines equal to the whole text, newline included; the comparison adds 1 or 0.
    size_t count(const std::string& line) {
        size_t n = 0;
        for (const auto& l : factory.log.lines()) n += l == line;
        return n;
    }
};

TEST_F(Module, OneLogAndOneManagerTheVersionEachTimeAndUnloadWithOneObjectLeft) {
    IAVDevManager* first = nullptr;
    IAVDevManager* second = nullptr;
    ASSERT_EQ(S_OK, WDllCreateComponent_WAVDevice(CLSID_AVDevManager, IID_IAVDevManager, nullptr, &factory,
                                                  reinterpret_cast<void**>(&first)));
    // Asking for the manager component through the module also set up the global instance.
    CGlobalDeviceManager* instance = CGlobalDeviceManager::GetInstance();
    ASSERT_NE(nullptr, instance);
    ASSERT_EQ(S_OK, WDllCreateComponent_WAVDevice(CLSID_AVDevManager, IID_IAVDevManager, nullptr, &factory,
                                                  reinterpret_cast<void**>(&second)));
    EXPECT_EQ(instance, CGlobalDeviceManager::GetInstance());
    // Both requests return the same interface pointer, yet each has its own reference to release.
    EXPECT_EQ(first, second);
    ASSERT_EQ(1u, factory.opened.size());
    EXPECT_EQ(L"AVDevice", factory.opened[0]);
    EXPECT_EQ(1, factory.log.refs);
    // The version line is written at each creation, unlike the construction line checked next,
    // which appears once.
    EXPECT_EQ(2u, count("WDllCreateComponent,Module Version = 03.10.xx.\n"));
    EXPECT_EQ(1u, count("INF:Construction CGlobalDeviceManager Component.\n"));
    first->Release();
    second->Release();

    // A second live object keeps the module loaded.
    IUnknown* group = nullptr;
    ASSERT_EQ(S_OK, WDllCreateComponent_WAVDevice(CLSID_AudioGroup, IID_IUnknown, nullptr, &factory,
                                                  reinterpret_cast<void**>(&group)));
    // The group and the manager's own instance are alive, which makes two, so this call must not
    // unload anything.
    WDllCanUnloadNow_WAVDevice();
    EXPECT_TRUE(factory.log.has("ObjectsActive:2.\n"));
    EXPECT_EQ(0u, count("Unload Module.\n"));
    EXPECT_NE(nullptr, CGlobalDeviceManager::GetInstance());
    group->Release();

    // Now the manager's instance is the one object left, and that does not keep the module loaded:
    // the call destroys it and gives back the log.
    WDllCanUnloadNow_WAVDevice();
    EXPECT_TRUE(factory.log.has("ObjectsActive:1.\n"));
    EXPECT_EQ(1u, count("Unload Module.\n"));
    EXPECT_TRUE(factory.log.has("INF:Destruction CGlobalDeviceManager Component.\n"));
    EXPECT_EQ(nullptr, CGlobalDeviceManager::GetInstance());
    // The single log reference counted earlier has been returned.
    EXPECT_EQ(0, factory.log.refs);
}

TEST_F(Module, AnUnknownClassMakesNothingButTheManager) {
    const _GUID unknown = {0xDEADBEEF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    // Starts as a non-null pointer, so the null expected after the failed call proves that the
    // output was cleared.
    void* out = &factory;
    EXPECT_EQ(E_FAIL, WDllCreateComponent_WAVDevice(unknown, IID_IUnknown, nullptr, &factory, &out));
    EXPECT_EQ(nullptr, out);
    // The manager is set up before the class id is looked up, so it exists even though the
    // creation failed.
    EXPECT_NE(nullptr, CGlobalDeviceManager::GetInstance());
    // Without a factory there is no manager, and so no component.
    CGlobalDeviceManager::ReleaseInstance();
    EXPECT_EQ(E_FAIL, WDllCreateComponent_WAVDevice(CLSID_AudioGroup, IID_IUnknown, nullptr, nullptr, &out));
    EXPECT_EQ(nullptr, CGlobalDeviceManager::GetInstance());
}

using Manager = devtest::SyntheticSound;

TEST_F(Manager, AudioListNamesAndCodes) {
    CGlobalDeviceManager* m = makeManager();
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(2, m->GetAudioCapDevCount());
    wchar_t name[64] = {};
    ASSERT_EQ(S_OK, m->GetAudioCapDevInfo(1, name, 64));
    EXPECT_STREQ(L"Second Microphone", name);
    ASSERT_EQ(S_OK, m->GetAudioCapDevInfo(0, name, 64));
    EXPECT_STREQ(L"Synthetic Microphone", name);

    // Characters without the terminator, here 20. A capacity of 20 is therefore too small and 21
    // just fits.
    const uint32_t length = uint32_t(std::wcslen(L"Synthetic Microphone"));
    struct Case {
        int index;
        wchar_t* name;
        uint32_t capacity;
        HRESULT result;
    };
    // The indices -1 and 2 lie just outside the two listed inputs; the last two cases have no
    // usable buffer.
    for (const Case& c : {Case{0, name, length, kOutOfMemory}, Case{0, name, length + 1, S_OK},
                          Case{-1, name, 64, kInvalidArg}, Case{2, name, 64, kInvalidArg},
                          Case{0, nullptr, 64, kInvalidArg}, Case{0, name, 0, kInvalidArg}}) {
        EXPECT_EQ(c.result, m->GetAudioCapDevInfo(c.index, c.name, c.capacity)) << c.index << " " << c.capacity;
        // The list lock is free again: another thread's call goes through at once.
        auto other = std::async(std::launch::async, [&] {
            wchar_t n[64];
            return m->GetAudioCapDevInfo(1, n, 64);
        });
        // The wait is bounded, so a lock still held shows up as a failed assertion here.
        ASSERT_EQ(std::future_status::ready, other.wait_for(std::chrono::seconds(5)));
        EXPECT_EQ(S_OK, other.get());
    }

    EXPECT_EQ(1, m->GetAudioPlayDevCount());
    EXPECT_EQ(S_OK, m->GetAudioPlayDevInfo(0, name, 64));
    EXPECT_STREQ(L"Synthetic Speaker", name);
    // Playback names are cut to fit: capacity 5 gives four characters and the terminator, with
    // S_OK. The capture list answers the same shortage with an error.
    EXPECT_EQ(S_OK, m->GetAudioPlayDevInfo(0, name, 5));
    EXPECT_STREQ(L"Synt", name);
    // For an index outside the list the playback side returns E_FAIL, not kInvalidArg as the
    // capture side does.
    EXPECT_EQ(E_FAIL, m->GetAudioPlayDevInfo(1, name, 64));
    EXPECT_EQ(E_POINTER, m->GetAudioPlayDevInfo(0, nullptr, 64));
}

TEST_F(Manager, EnginesAndWhenADeviceChangeNeedsAnother) {
    CGlobalDeviceManager* m = makeManager();
    ASSERT_EQ(2, m->GetAudioCapDevCount());
    EXPECT_EQ(E_POINTER, m->CreateAudioEngine(0, nullptr, 0));
    WAVDevice::IAudioEngine* engine = nullptr;
    // Index 99 is not listed, and the manager still makes the ordinary engine for it.
    ASSERT_EQ(S_OK, m->CreateAudioEngine(99, &engine, 0));
    EXPECT_NE(nullptr, dynamic_cast<WAVDevice::CNormalSpeexEngine*>(engine));
    m->DestroyAudioEngine(engine);
    // A null engine is accepted and leaves nothing but a log line.
    m->DestroyAudioEngine(nullptr);
    EXPECT_TRUE(factory.log.has("CGlobalDeviceManager::DestroyAudioEngine:args null!\n"));

    struct Case {
        int from, to;
        bool recreate;
    };
    // Positions 0 and 1 are listed, -1 and 5 are not. Leaving an unlisted position for a listed
    // one needs a new engine (-1 to 1, 5 to 0), while moving to an unlisted one does not (1 to 5).
    for (const Case& c : {Case{0, 1, false}, Case{-1, 1, true}, Case{1, 5, false}, Case{1, 1, false}, Case{5, 0, true}})
        EXPECT_EQ(c.recreate, m->NeedRecreateAudioEngine(c.from, c.to)) << c.from << "->" << c.to;
}

// An outside capture plug-in that only names its device type.
class PluginDouble final : public IAVPlugin {
public:
    int32_t GetDeviceType() override { return 7; }
    HRESULT EnableStream(uint32_t, int8_t) override { return S_OK; }
    HRESULT SetStreamCallback(uint32_t, AVPluginSampleCallback, void*) override { return S_OK; }
    HRESULT SetStreamFormat(uint32_t, const void*, uint32_t) override { return S_OK; }
};

TEST_F(Manager, AudioPluginGetsOnePluginEngineUntilRemoved) {
    CGlobalDeviceManager* m = makeManager();
    ASSERT_EQ(2, m->GetAudioCapDevCount());
    PluginDouble plugin;
    wchar_t pluginName[] = L"Plug-in Microphone";
    EXPECT_EQ(E_POINTER, m->AddAudioPlugin(nullptr, pluginName));
    EXPECT_EQ(E_POINTER, m->AddAudioPlugin(&plugin, nullptr));
    ASSERT_EQ(S_OK, m->AddAudioPlugin(&plugin, pluginName));
    ASSERT_EQ(S_OK, m->AddAudioPlugin(&plugin, pluginName));  // listed once
    wchar_t name[64];
    // The plug-in comes after the two system inputs, at index 2.
    ASSERT_EQ(S_OK, m->GetAudioCapDevInfo(2, name, 64));
    EXPECT_STREQ(pluginName, name);
    // A second entry for the same plug-in would have made index 3 valid.
    EXPECT_EQ(kInvalidArg, m->GetAudioCapDevInfo(3, name, 64));

    // System inputs and plug-ins use different engine classes, so a change in either direction
    // needs a new engine.
    EXPECT_TRUE(m->NeedRecreateAudioEngine(0, 2));
    EXPECT_TRUE(m->NeedRecreateAudioEngine(2, 0));
    WAVDevice::IAudioEngine* engine = nullptr;
    ASSERT_EQ(S_OK, m->CreateAudioEngine(2, &engine, 0));
    EXPECT_NE(nullptr, dynamic_cast<WAVDevice::CPluginAudioEngine*>(engine));
    WAVDevice::IAudioEngine* again = nullptr;
    // While the first plug-in engine exists a second request is denied, and the output pointer
    // stays null.
    EXPECT_EQ(kAccessDenied, m->CreateAudioEngine(2, &again, 0));
    EXPECT_EQ(nullptr, again);
    EXPECT_EQ(E_POINTER, m->RemoveAudioPlugin(nullptr));
    // Removal takes the plug-in off the list at once. The engine already handed out is not
    // destroyed by it; the test still does that itself below.
    EXPECT_EQ(S_OK, m->RemoveAudioPlugin(&plugin));
    EXPECT_EQ(kInvalidArg, m->GetAudioCapDevInfo(2, name, 64));
    m->DestroyAudioEngine(engine);
}

// A capture the video device component would make: starts as told, records its stop.
using CaptureDouble = devtest::VideoCaptureDouble;

class SinkDouble final : public IVideoDataSink {
public:
    void OnVideoData(uint64_t, uint8_t*, uint32_t, int8_t) override {}
};

TEST_F(Manager, VideoListCapturesAndPlugins) {
    CGlobalDeviceManager* m = makeManager();
    VideoCapDeviceInfo records[4] = {};
    // No camera is listed, so nothing is filled in and the count is 0.
    EXPECT_EQ(0, m->GetVideoCapDevInfo(records, 4));
    EXPECT_FALSE(m->NeedRecreateVideoCapture(0, 1));
    wchar_t name[64] = {};
    EXPECT_EQ(kInvalidArg, m->GetVideoCapDevInfo(0, nullptr, 64));
    EXPECT_EQ(kInvalidArg, m->GetVideoCapDevInfo(0, name, 0));
    // With a usable buffer the call succeeds even for an empty list, so S_OK does not prove that a
    // camera exists.
    EXPECT_EQ(S_OK, m->GetVideoCapDevInfo(0, name, 64));
    EXPECT_EQ(S_OK, m->NotifyCapDeviceChange());

    // A plug-in camera is listed (index -1) until the list is next rebuilt.
    PluginDouble plugin;
    wchar_t pluginName[] = L"Plug-in Camera";
    ASSERT_EQ(S_OK, m->AddVideoPlugin(&plugin, pluginName));
    EXPECT_TRUE(m->NeedRecreateVideoCapture(0, -1));
    // A change from the plug-in to the unlisted position 3 does not ask for another capture.
    EXPECT_FALSE(m->NeedRecreateVideoCapture(-1, 3));
    EXPECT_EQ(S_OK, m->RemoveVideoPlugin(&plugin));
    // After the removal, -1 is an unlisted position again and the same question gets the opposite
    // answer.
    EXPECT_FALSE(m->NeedRecreateVideoCapture(0, -1));
    EXPECT_EQ(E_POINTER, m->AddVideoPlugin(nullptr, pluginName));
    EXPECT_EQ(E_POINTER, m->RemoveVideoPlugin(nullptr));

    Video_CapEnc_Param param{};
    SinkDouble sink;
    WAVDevice::IVideoCapture* capture = nullptr;
    EXPECT_EQ(E_POINTER, m->CreateVideoCapture(nullptr, &sink, &capture));
    // Without the video device component nothing can capture.
    CGlobalDeviceManager::SetVideoCaptureMaker(nullptr);
    EXPECT_EQ(E_FAIL, m->CreateVideoCapture(&param, &sink, &capture));
    EXPECT_EQ(nullptr, capture);

    CGlobalDeviceManager::SetVideoCaptureMaker(&CaptureDouble::make);
    CaptureDouble::startResult = E_FAIL;
    // The double is created but refuses to start. The manager must then destroy it and hand out no
    // pointer, which the live count of 0 confirms.
    EXPECT_EQ(E_FAIL, m->CreateVideoCapture(&param, &sink, &capture));
    EXPECT_EQ(nullptr, capture);
    EXPECT_EQ(0, CaptureDouble::alive);
    EXPECT_TRUE(factory.log.has("ERR:CGlobalDeviceManager::CreateVideoCapture StartCapture fail!\n"));

    CaptureDouble::startResult = S_OK;
    ASSERT_EQ(S_OK, m->CreateVideoDisableCapture(&param, &sink, &capture));
    ASSERT_NE(nullptr, capture);
    EXPECT_EQ(1, CaptureDouble::alive);
    // The stop counter is static and may already hold earlier stops, so the test compares the
    // difference.
    const int stops = CaptureDouble::stops;
    m->DestroyVideoCapture(capture);
    m->DestroyVideoCapture(nullptr);
    // Exactly one more stop: destroying the capture stops it first, and the null call adds
    // nothing.
    EXPECT_EQ(stops + 1, CaptureDouble::stops);
    EXPECT_EQ(0, CaptureDouble::alive);
    // The maker is static and would stay set for later tests, beyond the life of this manager.
    CGlobalDeviceManager::SetVideoCaptureMaker(nullptr);
}

TEST_F(Manager, ReleasingTheLastInterfaceLeavesTheInstance) {
    CGlobalDeviceManager* m = makeManager();
    IAVDevManager* face = nullptr;
    ASSERT_EQ(S_OK, m->NonDelegatingQueryInterface(IID_IAVDevManager, reinterpret_cast<void**>(&face)));
    EXPECT_EQ(E_POINTER, m->NonDelegatingQueryInterface(IID_IAVDevManager, nullptr));
    // Three releases are more than the one reference the query gave. The instance must survive
    // them, as GetInstance and the device count below show.
    for (int i = 0; i < 3; ++i) face->Release();
    EXPECT_EQ(m, CGlobalDeviceManager::GetInstance());
    EXPECT_EQ(2, CGlobalDeviceManager::GetInstance()->GetAudioCapDevCount());
}

}  // namespace
