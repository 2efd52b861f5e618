// The remote render manager through the library's flat functions: ids, the decode-render
// quota and its lines, the last key frame, and writes, draws and removal from three threads.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "RenderTestSupport.h"
#include "av/video/VideoRenderManager.h"
#include "av/video/WVideo.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

using rendertest::advanceMs;
using rendertest::frame;
using rendertest::Recorder;

// Each test gets its own manager, log and recorder. The members are built in the order written, so
// the log and the recorder exist before the manager and its renders, and TearDown destroys the
// manager while both still live, so an event sent during shutdown would still find its recorder.
class RenderManager : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, manager); }
    void TearDown() override { WVideo_Render_DestroyManager(manager); }
    kvtest::RecordingLog log;
    Recorder recorder;
    HRENDERMANAGER manager = WVideo_Render_CreateManager();
};

TEST_F(RenderManager, IdsStartAtOneAndAreNeverReused) {
    const WBASE_NOTIFY n = recorder.notify();
    EXPECT_EQ(1u, WVideo_Render_AddRender(manager, nullptr, n));
    EXPECT_EQ(2u, WVideo_Render_AddRender(manager, nullptr, n));
    EXPECT_TRUE(WVideo_Render_RemoveRender(manager, 1));
    EXPECT_EQ(3u, WVideo_Render_AddRender(manager, nullptr, n));
    EXPECT_EQ(2u, WVideo_Render_GetCount(manager));
    EXPECT_TRUE(WVideo_Render_RemoveRender(manager, 1)) << "an unknown id is no failure";
    EXPECT_FALSE(WVideo_Render_Show(manager, 1, 1)) << "a removed id reaches no render";
    EXPECT_TRUE(WVideo_Render_Show(manager, 3, 1));
    WVideo_Render_Clear(manager);
    EXPECT_EQ(0u, WVideo_Render_GetCount(manager));
    // Ids 1 to 3 are spent, so the next is 4 although the manager holds no render.
    EXPECT_EQ(4u, WVideo_Render_AddRender(manager, nullptr, n)) << "Clear keeps the next id";
}

TEST_F(RenderManager, QuotaOfTwoGrantsTwoRendersAndRefusesTheThird) {
    WVideo_DecRender_SetMaxHWAccDecRender(2);
    // The quota belongs to one process-wide object, so previous:0 holds only while each test that
    // raises it puts it back.
    EXPECT_TRUE(log.has("Set max hw-acc-dec_render:2, previous:0.\n"));
    const WBASE_NOTIFY n = recorder.notify();
    // The first two adds take the count to 1 and then 2. The third is refused a unit but still
    // becomes a render with id 3, as its removal below relies on.
    for (int i = 0; i < 3; ++i) WVideo_Render_AddRender(manager, nullptr, n);
    EXPECT_EQ(2u, log.linesStarting("INF:CWVideoRenderManager::AddRender intel hardware decoder enable!\n").size());
    EXPECT_EQ(1u, log.linesStarting("There is no more quota for new hw-acc-decode-render.\n").size());
    EXPECT_TRUE(log.has("line 63--current hw-acc-dec_render:2.\n"));
    WVideo_Render_RemoveRender(manager, 1);
    EXPECT_EQ(1u, WVideo::CHWAccDecRenderControl::Instance().Current());
    EXPECT_TRUE(log.has("line 75--current hw-acc-dec_render:1.\n"));
    WVideo_Render_RemoveRender(manager, 3);
    EXPECT_EQ(1u, WVideo::CHWAccDecRenderControl::Instance().Current()) << "the third held no unit";
    WVideo_Render_Clear(manager);
    EXPECT_EQ(0u, WVideo::CHWAccDecRenderControl::Instance().Current());
    // The control outlives this fixture's manager, so the quota goes back to the 0 it started
    // from.
    WVideo_DecRender_SetMaxHWAccDecRender(0);
}

TEST_F(RenderManager, LastKeyFrameIsReadBackAsWritten) {
    const uint32_t id = WVideo_Render_AddRender(manager, nullptr, recorder.notify());
    // Starts at 99 so that the 0 expected below must have been written by the call.
    uint32_t length = 99;
    EXPECT_FALSE(WVideo_Render_ReadLastFrame(manager, id, nullptr, length));
    EXPECT_EQ(0u, length) << "no key frame yet";
    // A 1200-byte key frame; its payload does not decode, which does not keep it from being kept.
    const std::vector<uint8_t> key = frame(3, true, 20, 16, 4000, std::vector<uint8_t>(1193, 0x5A));
    // 7 header bytes and 1193 of payload make the 1200 that the reads below expect.
    ASSERT_TRUE(WVideo_Render_Write(manager, id, key.data(), uint32_t(key.size())));
    // The render's thread sleeps on the synthetic clock: each look moves it on.
    ASSERT_TRUE(kvtest::waitFor([&] {
        advanceMs(10);
        uint32_t n = 0;
        WVideo_Render_ReadLastFrame(manager, id, nullptr, n);
        return n == 1200;
    }));
    std::vector<uint8_t> copy(1200, 0);
    length = 0;
    // length is the buffer's size going in and the frame's size coming out: 0 is too small, so the
    // call fails but sets 1200, and the same call then succeeds.
    EXPECT_FALSE(WVideo_Render_ReadLastFrame(manager, id, copy.data(), length));
    EXPECT_EQ(1200u, length);
    EXPECT_TRUE(WVideo_Render_ReadLastFrame(manager, id, copy.data(), length));
    EXPECT_EQ(key, copy);
    EXPECT_FALSE(WVideo_Render_ReadLastFrame(manager, id + 1, copy.data(), length));
}

TEST_F(RenderManager, SavePictureNeedsAPathAndWritesNothing) {
    const uint32_t id = WVideo_Render_AddRender(manager, nullptr, recorder.notify());
    kvtest::TempDir dir;
    const std::string path = dir.file("picture.bmp");
    const std::wstring wide(path.begin(), path.end());
    EXPECT_TRUE(WVideo_Render_SavePicture(manager, id, wide.c_str()));
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(WVideo_Render_SavePicture(manager, id, nullptr));
}

// Writes from one thread, draws and polls from a second, adding and removing from this one.
TEST_F(RenderManager, WritesDrawsAndRemovalFromThreeThreads) {
    std::atomic<bool> stop{false};
    // Both threads load this id anew for each call. An id loaded just before a removal may name no
    // render by the time it is used, so they ignore the results.
    std::atomic<uint32_t> current{WVideo_Render_AddRender(manager, nullptr, recorder.notify())};
    WVideo_Render_SetRawDataCallback(manager, current, &recorder, &Recorder::onPicture);
    std::thread writer([&] {
        uint32_t stamp = 1;
        for (int i = 0; i < 20000 && !stop; ++i) {
            const auto f = frame(3, i % 10 == 0, 20, 16, stamp++, std::vector<uint8_t>(40, uint8_t(i)));
            WVideo_Render_Write(manager, current, f.data(), uint32_t(f.size()));
        }
    });
    std::thread drawer([&] {
        VideoRender_State state{};
        tagRECT rect{};
        for (int i = 0; i < 20000 && !stop; ++i) {
            WVideo_Render_OnDraw(manager, current);
            WVideo_Render_GetState(manager, current, state);
            WVideo_Render_GetRenderWinPos(manager, current, rect);
            WVideo_Render_ShowText(manager, current, i % 2 ? L"name" : nullptr);
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Render threads sleep on the synthetic clock, so without this step they would not wake to
        // work.
        advanceMs(50);
        const uint32_t next = WVideo_Render_AddRender(manager, nullptr, recorder.notify());
        WVideo_Render_SetRawDataCallback(manager, next, &recorder, &Recorder::onPicture);
        // The new id is published before the old render goes, so a thread that loads the id after
        // this finds the new render.
        const uint32_t old = current.exchange(next);
        EXPECT_TRUE(WVideo_Render_RemoveRender(manager, old));
    }
    stop = true;
    // Both threads must end before TearDown destroys the manager they call.
    writer.join();
    drawer.join();
    // 21 adds less 20 removals.
    EXPECT_EQ(1u, WVideo_Render_GetCount(manager));
}

}  // namespace
