// The component "VideoRenderManager": creation, the interface it answers, result mapping of the
// remote-render functions, null pointers before anything else, and the call log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "av/avdevice/AVDeviceLog.h"
#include "av/avdevice/VideoRenderManager.h"
#include "av/video/WVideo.h"
#include "interfaces/IPlaySyncTime.h"
#include "interfaces/VideoRect.h"
#include "keystone/framework/ResultCodes.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

// Serves only as the target of the fixture's notify object. It drops each event and returns 1, so
// tests can register renders without handling events.
int ignoreEvent(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; }

// Gives each test a fresh component and a recording log. The component is created without a
// reference, so the one taken by querying for IVideoRenderManager in SetUp is the one that
// TearDown gives back. The raw unknown pointer owns nothing and must not be released.
class VideoRenderManagerComponent : public ::testing::Test {
protected:
    // The device module binds the video library's decoders before it makes its components.
    static void SetUpTestSuite() { WVideo_Initialize(nullptr, nullptr); }
    static void TearDownTestSuite() { WVideo_Release(); }
    void SetUp() override {
        // The log goes in before CreateInstance because the call log test expects the creation
        // line to be the first one recorded.
        WAVDevice::SetModuleLog(&log);
        HRESULT result = E_FAIL;
        unknown = WAVDevice::CVideoRenderManager::CreateInstance(nullptr, nullptr, &result);
        ASSERT_EQ(S_OK, result);
        ASSERT_NE(nullptr, unknown);
        ASSERT_EQ(S_OK, unknown->NonDelegatingQueryInterface(IID_IVideoRenderManager,
                                                             reinterpret_cast<void**>(&renders)));
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so renders may still be
        // null here. The release comes before the log is detached, while the recorder can still
        // take lines.
        if (renders) renders->Release();
        WAVDevice::SetModuleLog(nullptr);
    }
    // Registers a render with no window and the shared notify, and returns its id. Ids start at 1
    // for each new component, which is why tests can expect fixed numbers.
    uint32_t add() { return renders->AddRender(nullptr, &notify); }

    kvtest::LineRecordingLog log{L"AVDevice"};
    FRAMEWORKSDK::INonDelegatingUnknown* unknown = nullptr;
    IVideoRenderManager* renders = nullptr;
    // Its address is handed to AddRender and also appears in the log, so it is a member that
    // outlives the release in TearDown.
    WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&ignoreEvent, 1, 0);
};

TEST(VideoRenderManagerCreate, NullResultGivesNoComponentAndOtherInterfacesAreRefused) {
    EXPECT_EQ(nullptr, WAVDevice::CVideoRenderManager::CreateInstance(nullptr, nullptr, nullptr));
    HRESULT result = E_FAIL;
    auto* unknown = WAVDevice::CVideoRenderManager::CreateInstance(nullptr, nullptr, &result);
    ASSERT_NE(nullptr, unknown);
    // The interface asked for is a supported one, so E_POINTER can come only from the null output
    // pointer.
    EXPECT_EQ(E_POINTER, unknown->NonDelegatingQueryInterface(IID_IVideoRenderManager, nullptr));
    void* other = nullptr;
    EXPECT_EQ(E_NOINTERFACE, unknown->NonDelegatingQueryInterface(IID_IPlaySyncTime, &other));
    // A new component holds no reference until one is taken.
    unknown->NonDelegatingAddRef();
    // Takes the count from one back to zero. Neither query above succeeded, so no other reference
    // is left to give back.
    unknown->NonDelegatingRelease();
}

// Ids are handed out in rising order and not reused: after 1 and 2, removing 1 still gives 3. A
// refused AddRender returns 0 and leaves the counter alone, so the next id is 4.
TEST_F(VideoRenderManagerComponent, IdsNullNotifyAndUnknownRemoval) {
    EXPECT_EQ(1u, add());
    EXPECT_EQ(2u, add());
    EXPECT_EQ(S_OK, renders->RemoveRender(1));
    EXPECT_EQ(3u, add());
    EXPECT_EQ(0u, renders->AddRender(nullptr, nullptr)) << "a null notify creates nothing";
    EXPECT_EQ(4u, add()) << "and takes no id";
    // Removing an id that does not exist counts as success, unlike other calls on such an id, as
    // the Show below demonstrates.
    EXPECT_EQ(S_OK, renders->RemoveRender(99));
    EXPECT_EQ(E_FAIL, renders->Show(1, 1)) << "a removed id";
}

TEST_F(VideoRenderManagerComponent, NullPointersComeBeforeTheIdAndUnknownIdsFail) {
    const uint32_t id = add();
    uint32_t length = 0;
    tagRECT rect{};
    VideoRender_State state{};
    struct Case {
        const char* name;
        HRESULT valid, unknown;
    };
    // The calls run while this array is built, and the loop below only compares their results. The
    // first call of a row pairs a known id with a null pointer, the second an unknown id with a
    // usable one, so each failure has a single cause.
    const Case cases[] = {
        {"SetRenderPos", renders->SetRenderPos(id, nullptr), renders->SetRenderPos(99, &rect)},
        {"GetRenderPos", renders->GetRenderPos(id, nullptr), renders->GetRenderPos(99, &rect)},
        {"GetRenderWinPos", renders->GetRenderWinPos(id, nullptr), renders->GetRenderWinPos(99, &rect)},
        {"GetState", renders->GetState(id, nullptr), renders->GetState(99, &state)},
        {"ReadLastFrame", renders->ReadLastFrame(id, nullptr, nullptr), renders->ReadLastFrame(99, nullptr, &length)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(E_POINTER, c.valid) << c.name;
        EXPECT_EQ(E_FAIL, c.unknown) << c.name;
    }
    EXPECT_EQ(S_OK, renders->SetRawDataCallback(99, nullptr, nullptr)) << "always 0";
    EXPECT_EQ(S_OK, renders->SetRenderWnd(99, nullptr)) << "always 0";
    // The length pointer is given here, so the call gets past the null check and fails for lack of
    // a frame instead. A null buffer alone does not give E_POINTER.
    EXPECT_EQ(E_FAIL, renders->ReadLastFrame(id, nullptr, &length)) << "no key frame yet";
    EXPECT_EQ(0u, length);
}

TEST_F(VideoRenderManagerComponent, PositionsStateAndPicturesOfAKnownRender) {
    const uint32_t id = add();
    // Left equals right and top equals bottom, so the rectangle has no area. It reads back as 10,
    // 20, 11, 21.
    tagRECT rect{10, 20, 10, 20};
    EXPECT_EQ(S_OK, renders->SetRenderPos(id, &rect));
    tagRECT back{};
    EXPECT_EQ(S_OK, renders->GetRenderPos(id, &back));
    EXPECT_EQ(11, back.right) << "an empty rectangle is widened to one pixel";
    EXPECT_EQ(21, back.bottom);
    EXPECT_EQ(S_OK, renders->GetRenderWinPos(id, &back));
    // Filled with ones so that the zeros checked below must have been written by GetState.
    VideoRender_State state{1, 1, 1, 1, 1};
    EXPECT_EQ(S_OK, renders->GetState(id, &state));
    EXPECT_EQ(0u, state.FrameRate);
    EXPECT_EQ(0u, state.Width);
    kvtest::TempDir dir;
    const std::string path = dir.file("shot.bmp");
    const std::wstring wide(path.begin(), path.end());
    // With no picture received the call still reports success, and the missing file shows that
    // nothing was saved.
    EXPECT_EQ(S_OK, renders->SavePicture(id, wide.c_str()));
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_EQ(E_FAIL, renders->SavePicture(id, nullptr));
    EXPECT_EQ(S_OK, renders->ShowText3(id, 2, L"name", 0xFFFFFF, 1, 10, 0, 0));
    EXPECT_EQ(S_OK, renders->SetDisplayMode(id, 2));
    EXPECT_EQ(S_OK, renders->OnDraw(id));
}

TEST_F(VideoRenderManagerComponent, LastKeyFrameOfTwelveHundredBytes) {
    const uint32_t id = add();
    // Seven leading bytes, then 1193 bytes of filler, make a frame of 1200 bytes that
    // ReadLastFrame must return unchanged.
    std::vector<uint8_t> key = {0x13, 20, 16, 0xA0, 0x0F, 0, 0};
    key.resize(1200, 0x5A);
    ASSERT_EQ(S_OK, renders->Write(id, key.data(), uint32_t(key.size())));
    uint32_t length = 0;
    // The frame may not be readable as soon as Write returns, so the test polls. With a null
    // buffer the call fails but reports the size needed, and clearing length on each try keeps an
    // old value from ending the wait.
    ASSERT_TRUE(kvtest::waitFor([&] {
        length = 0;
        return renders->ReadLastFrame(id, nullptr, &length) == E_FAIL && length == 1200;
    }));
    std::vector<uint8_t> copy(1200, 0);
    // length still holds 1200 from the poll, which matches the size of the buffer.
    EXPECT_EQ(S_OK, renders->ReadLastFrame(id, copy.data(), &length));
    EXPECT_EQ(key, copy);
}

TEST_F(VideoRenderManagerComponent, CallLogNamesOperationAndIdButNotPerFrameCalls) {
    const uint32_t id = add();
    renders->Show(id, 0);
    renders->SetDisplayMode(id, 1);
    uint8_t byte = 0;
    renders->Write(id, &byte, 1);
    renders->ShowText(id, L"x");
    renders->RemoveRender(id);
    // The full list is compared, so a line for Write or ShowText, or a change of order, would fail
    // the test.
    const std::vector<std::string> lines = log.linesStarting("Call Interface CVideoRenderManager::");
    // The expected line is formatted at run time because the notify address differs between runs
    // and the text for %p depends on the platform. The array hides the fixture's add() from here
    // on.
    char add[128];
    std::snprintf(add, sizeof add, "Call Interface CVideoRenderManager::AddRender hWnd[%p] pNotify[%p]\n",
                  static_cast<void*>(nullptr), static_cast<void*>(&notify));
    const std::vector<std::string> expected = {
        "Call Interface CVideoRenderManager::CreateInstance\n",
        add,
        "Call Interface CVideoRenderManager::Show dwRenderID[1] bShow[0]\n",
        "Call Interface CVideoRenderManager::SetDisplayMode dwRenderID[1]\n",
        "Call Interface CVideoRenderManager::RemoveRender dwRenderID[1]\n",
    };
    EXPECT_EQ(expected, lines);
    // The constructor's line has another prefix, so the list above does not contain it.
    EXPECT_TRUE(log.has("Enter fun CVideoRenderManager::CVideoRenderManager\n"));
}

}  // namespace
