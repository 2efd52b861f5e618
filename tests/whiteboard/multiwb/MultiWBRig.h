// The whiteboard component as the conference core has it: the framework started with the
// MultiWhiteBoard module, the component created by class id through the factory, initialised
// with a session-manager double and created in a parent widget; its nodes run on a synthetic
// main thread that the test turns. Offscreen Qt.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <memory>

#include "interfaces/IWMultiWhiteBoard.h"
#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameWork.h"
#include "keystone/framework/FrameWorkModule.h"
#include "platform/MainThreadPost.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "whiteboard/module/MultiWhiteBoardModule.h"
#include "whiteboard/multiwb/MultiWhiteBoard.h"
#include "whiteboard/sync/SessionDouble.h"

namespace wbmultitest {

constexpr _GUID kDocument = {0x0A0B0C0D, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr uint16_t kSession = 7;

// LoginRep, accepted: flag 0 | id 0x1510 | result 0 | u16 not read.
inline std::vector<uint8_t> AcceptedLogin() {
    return {0x00, 0x10, 0x15, 0x00, 0x00, 0x00, 0x00};
}

class FrameworkTest : public testing::Test {
protected:
    void SetUp() override {
        platform::setHomeDirOverride(home_.path());
        platform::setExecutableDirOverride(module_.path());
        std::filesystem::create_directories(home_.path() + "/Documents");
        const ComponentEntry entries[] = {PMDll_FrameWork, PMDll_MultiWhiteBoard};
        ASSERT_EQ(FWSetComponentEntrys(entries, 2), S_OK);
        ASSERT_EQ(FWInitFrameWorkFromPath(0, L"/opt/korvani/framework", L"", &factory_), S_OK);
        platform::setMainThreadPost(&post);
    }
    void TearDown() override {
        post.runPending();
        if (factory_) factory_->Release();
        FWReleaseFrameWork();
        platform::setMainThreadPost(nullptr);
        EXPECT_EQ(FWSetComponentEntrys(nullptr, 0), S_OK);
        EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(), 0);
        platform::setExecutableDirOverride("");
        platform::setHomeDirOverride("");
    }

    // A new component by class id; null on failure.
    IWMultiWhiteBoard* NewBoard() {
        void* out = nullptr;
        if (factory_->CreateComponent(CLSID_WMultiWhiteBoard, IID_IWMultiWhiteBoard, nullptr, &out) != S_OK)
            return nullptr;
        return static_cast<IWMultiWhiteBoard*>(static_cast<IUnknown*>(out));
    }

    // Waits until `n` nodes have been handed over in all, then runs them as the main thread.
    void Deliver(int n) {
        ASSERT_TRUE(kvtest::waitFor([&] { return wbsessiontest::HandOffs() >= n; })) << wbsessiontest::HandOffs();
        post.runPending();
    }

    kvtest::TempDir home_, module_;
    IComponentFactory* factory_ = nullptr;
    platform::SyntheticMainThreadPost post;
};

// One component, initialised and created in a shown parent of 1024 x 768.
class BoardTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        wbsessiontest::HandOffs() = 0;
        board = NewBoard();
        ASSERT_NE(board, nullptr);
        parent.resize(1024, 768);
        parent.show();
        notifyTarget = notify.Target();
        ASSERT_EQ(board->Initialize(&sessions, nullptr, &notifyTarget, &wbsessiontest::HandOff), S_OK);
        sessions.QueueIds({kSession});
        ASSERT_EQ(board->Create(&parent, 2, &kDocument, 1001, 4711, 30, "TCP:127.0.0.1:5000;"), S_OK);
    }
    void TearDown() override {
        if (board) board->Release();
        FrameworkTest::TearDown();
    }
    CMultiWhiteBoard& Component() { return *static_cast<CMultiWhiteBoard*>(board); }

    // The session is created and the server accepts the login.
    void LogIn() {
        sessions.Raise(kSession, 4097);
        sessions.Raise(kSession, 4100, AcceptedLogin());
        Deliver(3);
        ASSERT_EQ(board->GetWBServerStatus(), 5);
    }

    wbsessiontest::SessionDouble sessions;
    wbsessiontest::NotifyRecord notify;
    WBASE_NOTIFY notifyTarget{};
    QWidget parent;
    IWMultiWhiteBoard* board = nullptr;
};

}  // namespace wbmultitest
