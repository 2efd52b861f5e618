// The video area's tiles: reception started and stopped once per remote tile and never for the
// local one, a refused reception that leaves nothing behind, the removal and relayout rules,
// departed participants, role ranks and enter stamps, the extra-screen routes of received
// samples, the device switches, and the meeting manager's set-up and release of the area.
#include <gtest/gtest.h>

#include <QGridLayout>

#include "VideoRig.h"
#include "support/TestSupport.h"
#include "t5/MeetingStator.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/ExtraVideoRouteCollector.h"
#include "ui/meeting/ExtraVideoRoutes.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/MeetingFrame.h"

namespace {

using videorig::AreaRig;
using Calls = std::vector<std::string>;

// Builds the text form in which the media fake logs a call, so a test compares whole calls as
// strings: call("StopRecvMedia", {10, 2, 0}) gives "StopRecvMedia(10,2,0)". The format has no
// spaces and must match the log character for character.
std::string call(const char* name, std::initializer_list<uint32_t> values) {
    std::string out = std::string(name) + "(";
    bool first = true;
    // The first value goes in without a comma; the flag keeps an empty list valid too, which gives
    // "name()".
    for (uint32_t v : values) {
        out += (first ? "" : ",") + std::to_string(v);
        first = false;
    }
    return out + ")";
}

// The render id the last value of "StartRecvMedia(user,2,media,render)" names.
uint32_t renderOf(const std::string& start) {
    // For "StartRecvMedia(10,2,0,7)" the text after the last comma is "7)", and stoul stops at the
    // bracket and returns 7. A text without a comma is read from its start, where the letters make
    // stoul throw.
    return uint32_t(std::stoul(start.substr(start.rfind(',') + 1)));
}

// The entry store is one shared instance that outlives a test, so the tests check its count
// against the value taken when the fixture is built, not against zero. The rig is a base class and
// is complete before that value is read.
class VideoAreaTiles : public ::testing::Test, public AreaRig {
protected:
    VideoImageManager* store = VideoImageManager::instance();
    const int entriesBefore = VideoImageManager::instance()->entryCount();
};

// Follows four tiles from their start to the end of the area. The call log is not cleared on the
// way, so every later check lists the calls since the beginning of the test.
TEST_F(VideoAreaTiles, ReceptionStartsOncePerRemoteTileAndStopsOncePerRemoval) {
    container.addUser(10, L"Ann");
    container.addUser(11, L"Bob");
    ASSERT_TRUE(area->AddVideo(10, 0));
    ASSERT_TRUE(area->AddVideo(10, 1));
    ASSERT_TRUE(area->AddVideo(11, 0));
    ASSERT_TRUE(area->AddVideo(1, 0));
    // A second request for the same user and camera succeeds without a new tile: the count stays
    // at four, and the start list below has one entry for the pair.
    EXPECT_TRUE(area->AddVideo(10, 0)) << "a pair that has a tile";
    EXPECT_EQ(area->getVideoCount(), 4);
    EXPECT_EQ(store->entryCount(), entriesBefore + 4);

    CVideoUI* local = area->FindVideo(1, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local->renderID(), 0u) << "the local tile renders the camera preview";
    // The log is compared as a whole and in order, so an extra start, or one for local user 1,
    // fails here as well as a missing one. The last value ties the reception to the renderer of
    // the tile it belongs to.
    const Calls started = media.only("StartRecvMedia");
    EXPECT_EQ(started, Calls({call("StartRecvMedia", {10, 2, 0, area->FindVideo(10, 0)->renderID()}),
                              call("StartRecvMedia", {10, 2, 1, area->FindVideo(10, 1)->renderID()}),
                              call("StartRecvMedia", {11, 2, 0, area->FindVideo(11, 0)->renderID()})}));
    EXPECT_EQ(media.only("SetDataSink"),
              Calls({call("SetDataSink", {10, 0, 2, 0}), call("SetDataSink", {10, 0, 2, 1}),
                     call("SetDataSink", {11, 0, 2, 0})}));
    EXPECT_EQ(media.sinkOf(10, 1), static_cast<IMediaDataSink*>(area.get()));

    // The render id is kept before the removal, because afterwards there is no tile left to ask
    // for it.
    const uint32_t gone = area->FindVideo(10, 0)->renderID();
    area->RemoveVideoAndRelayWindow(10, 0);
    EXPECT_EQ(media.only("StopRecvMedia"), Calls({call("StopRecvMedia", {10, 2, 0})}));
    EXPECT_EQ(remote.get()->Show(gone, 1), E_FAIL) << "the renderer went with the tile";
    EXPECT_EQ(store->getImageData(10, 0), nullptr);
    EXPECT_NE(store->getImageData(10, 1), nullptr) << "the other camera's entry stays";

    EXPECT_TRUE(area->RemoveUserVideosAndRelayWindow(10));
    area->RemoveVideoAndRelayWindow(1, 0);
    // The list still holds the stop of the pair (10, 0) from above. Removing all of user 10 adds
    // one stop, for camera 1, since camera 0 has no tile any more.
    EXPECT_EQ(media.only("StopRecvMedia"),
              Calls({call("StopRecvMedia", {10, 2, 0}), call("StopRecvMedia", {10, 2, 1})}))
        << "the local tile never received";
    // Bob's tile is the one still there, so destroying the area has to add the third stop and give
    // back the last store entry.
    area.reset();
    EXPECT_EQ(media.only("StopRecvMedia").size(), 3u) << "the area's end stops the last one";
    EXPECT_EQ(store->entryCount(), entriesBefore);
}

// The failure comes after the renderer exists, since its id is passed to the refused call. The
// test therefore checks that the work done before the refusal is undone.
TEST_F(VideoAreaTiles, RefusedReceptionLeavesNoTileRendererEntryOrSink) {
    container.addUser(10, L"Ann");
    media.startResult = E_FAIL;
    EXPECT_FALSE(area->AddVideo(10, 0));
    EXPECT_EQ(area->getVideoCount(), 0);
    const Calls started = media.only("StartRecvMedia");
    ASSERT_EQ(started.size(), 1u);
    // The refused call is logged all the same, and its last value is the way to the render id, as
    // there is no tile to read it from.
    EXPECT_EQ(remote.get()->Show(renderOf(started[0]), 1), E_FAIL) << "the renderer was removed";
    EXPECT_EQ(store->entryCount(), entriesBefore);
    EXPECT_TRUE(media.only("SetDataSink").empty()) << "the stream's sink stays whoever's it is";
}

// User 55 is in no list and is refused before any reception starts. User 99 has no record either,
// but is accepted once it is set as the mixer.
TEST_F(VideoAreaTiles, ParticipantsMissingFromTheListGetNoTileButTheMixerDoes) {
    EXPECT_FALSE(area->AddVideo(55, 0));
    EXPECT_TRUE(media.only("StartRecvMedia").empty());
    media.mixer = 99;
    ASSERT_TRUE(area->AddVideo(99, 0));
    // A relayout drops tiles whose participant is gone from the list. The mixer's tile has to
    // survive it although it has no record, with an empty name.
    area->layoutChange();
    ASSERT_NE(area->FindVideo(99, 0), nullptr) << "the mixed stream has no participant record";
    EXPECT_TRUE(area->FindVideo(99, 0)->userName().isEmpty());
    EXPECT_TRUE(area->FindVideo(99, 0)->nameLabel()->text().isEmpty());
}

TEST_F(VideoAreaTiles, RemovalsRelayoutAndResetThePage) {
    // A pair without a tile still relayouts: the departed participant's tile goes.
    addRemotes(10, 2);
    // The participant leaves the list but the tile stays until a relayout. That makes the tile
    // count a probe for whether a call laid the area out: still two after the first removal of 77,
    // one after the second.
    container.GetUserManager()->RemoveUser(11);
    EXPECT_FALSE(area->RemoveUserVideosAndRelayWindow(77)) << "no tile of the user: no relayout";
    EXPECT_EQ(area->getVideoCount(), 2);
    area->RemoveVideoAndRelayWindow(77, 0);
    EXPECT_EQ(order(), std::vector<uint32_t>({10}));

    struct Case {
        int mode, tiles, nextClicks, pageAfter;
    };
    // The last page is the tile count less 5 in the normal arrangement and less 4 with data. Seven
    // normal tiles have page 2 as their last; with one gone, six fit on page 1. Eight tiles go
    // down to seven, for which page 2 is still valid, so the page stays.
    const Case cases[] = {
        {CMultiVideoUI::Normal, 7, 1, 1},
        {CMultiVideoUI::Normal, 8, 1, 2},
        {CMultiVideoUI::NormalData, 6, 1, 1},
        {CMultiVideoUI::NormalData, 7, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.tiles << " tiles");
        // A new area starts at page 1, so the click leads to page 2 in every row whatever the row
        // before it left.
        area = std::make_unique<CMultiVideoUI>();
        area->setContainer(&container);
        area->setCurLayoutMode(c.mode);
        addRemotes(100, c.tiles);
        area->layoutChange();
        for (int i = 0; i < c.nextClicks; ++i) area->onNextBtnClicked();
        ASSERT_EQ(area->pageIndex(), 2);
        area->RemoveVideoAndRelayWindow(100, 0);
        EXPECT_EQ(area->pageIndex(), c.pageAfter);
    }
}

// The participant leaves by the list alone, with no removal call to the area. The relayout has to
// find the orphaned tile and take down its reception, renderer and store entry by itself.
TEST_F(VideoAreaTiles, DepartedParticipantsGoWithTheirReceptionRendererAndEntry) {
    addRemotes(10, 3);
    const uint32_t render = area->FindVideo(11, 0)->renderID();
    media.clear();
    container.GetUserManager()->RemoveUser(11);
    EXPECT_EQ(area->getVideoCount(), 3) << "until the next relayout";
    area->layoutChange();
    EXPECT_EQ(order(), std::vector<uint32_t>({10, 12}));
    EXPECT_EQ(media.only("StopRecvMedia"), Calls({call("StopRecvMedia", {11, 2, 0})}));
    EXPECT_EQ(remote.get()->Show(render, 1), E_FAIL);
    EXPECT_EQ(store->getImageData(11, 0), nullptr);
}

// The rank comes from the participant's rights and the reported data state together, and is worked
// out anew at each report. User 11 is reported twice to show that the host rank is lost with the
// right.
TEST_F(VideoAreaTiles, DataStateRanksTheFirstTileOfAParticipant) {
    container.addUser(10, L"Ann");
    container.addUser(11, L"Bob");
    ASSERT_TRUE(area->AddVideo(10, 0));
    ASSERT_TRUE(area->AddVideo(10, 1));
    ASSERT_TRUE(area->AddVideo(11, 0));
    ASSERT_TRUE(area->AddVideo(1, 0));
    struct Case {
        uint32_t user;
        uint8_t right, dataState;
        int state;
        int sortId;
    };
    const Case cases[] = {
        {10, 3, 0, 2, CMultiVideoUI::kSortPresenter},  // presenting wins over host
        {11, 3, 0, 0, CMultiVideoUI::kSortHost},
        {1, 0, 0, 0, CMultiVideoUI::kSortLocal},
        {11, 0, 0, 0, CMultiVideoUI::kSortNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // The record is changed before the report, because the area reads the right from the
        // participant list when the report arrives.
        container.setUser(c.user, c.right, c.dataState);
        area->OnUserDataState(c.user, BYTE(c.state));
        EXPECT_EQ(area->FindVideo(c.user, 0)->getSortID(), c.sortId);
    }
    EXPECT_EQ(area->FindVideo(10, 1)->getSortID(), CMultiVideoUI::kSortNone)
        << "only the first tile in order";
    // The last 10 is its camera 1 tile. It fell behind user 11 while 11 ranked as host, and stays
    // there when 11 drops to no rank, since tiles of equal rank are not swapped back.
    EXPECT_EQ(order(), std::vector<uint32_t>({10, 1, 11, 10})) << "ranked, equal ranks in their last order";
    area->OnUserDataState(77, 2);  // nobody's tile: nothing
}

// Users 1, 11 and 12 report a camera switched on, while user 10 does not, so 10 keeps the stamp
// -1. The stamps grow with each report and decide the order among tiles of equal rank.
TEST_F(VideoAreaTiles, VideoStateRanksStampsAndMarksTheLocalTile) {
    container.addUser(10, L"Ann");
    container.addUser(11, L"Bob", false, 3);
    container.addUser(12, L"Cy", false, 0, 2);
    for (uint32_t id : {10u, 1u, 11u, 12u}) ASSERT_TRUE(area->AddVideo(id, 0));
    struct Case {
        uint32_t user;
        int sortId;
        bool local;
    };
    // The local tile gets the local mark here but no rank: this report gives kSortNone, where a
    // data state report gives kSortLocal.
    const Case cases[] = {{1, CMultiVideoUI::kSortNone, true},
                          {11, CMultiVideoUI::kSortHost, false},
                          {12, CMultiVideoUI::kSortPresenter, false}};
    int lastStamp = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        area->OnUserVideoState(c.user, 2, 0);
        CVideoUI* tile = area->FindVideo(c.user, 0);
        EXPECT_EQ(tile->getSortID(), c.sortId);
        EXPECT_EQ(tile->isLocal(), c.local);
        EXPECT_GT(tile->getSortEnterID(), lastStamp);
        lastStamp = tile->getSortEnterID();
    }
    EXPECT_EQ(area->FindVideo(10, 0)->getSortEnterID(), -1);
    // Normal arrangement: presenter, host, then the never-stamped tile before the stamped local
    // one among equal ranks; the local tile then moves to the strip's first place.
    EXPECT_EQ(order(), std::vector<uint32_t>({12, 1, 11, 10}));

    // Setting the arrangement does not move a tile; the order changes with the relayout that
    // follows.
    area->setCurLayoutMode(CMultiVideoUI::Tiled);
    area->layoutChange();
    EXPECT_EQ(order(), std::vector<uint32_t>({1, 12, 11, 10})) << "tiled: the local tile first";
    area->setCurLayoutMode(CMultiVideoUI::Vertical1);
    // Without right and data state user 12 falls to no rank at its next report. The vertical
    // arrangement gives the local tile no special place, so the order shows the plain sorting by
    // rank and stamp.
    container.setUser(12, 0, 0);
    area->OnUserVideoState(12, 2, 0);  // a newer stamp: behind the local tile of equal rank
    EXPECT_EQ(order(), std::vector<uint32_t>({11, 10, 1, 12}));
    EXPECT_TRUE(area->FindVideo(1, 0)->isLocal()) << "the mark is kept";
}

// The page moves back only for a pair without a tile, near the end of the list. The pages are
// reached with the vertical arrangement's down button and kept through tiled relayouts, which
// do not use the page.
TEST_F(VideoAreaTiles, VideoStateOfAPairWithoutATilePullsALatePageBack) {
    struct Case {
        int tiles, downClicks, removed, page, pageAfter;
    };
    // Seven tiles have page 4 as the last one of this arrangement and go back from it to 2; five
    // tiles at page 3 go back to 1. Page 1 has nowhere to go, and page 4 of nine tiles is not
    // late, as their last page is 6.
    const Case cases[] = {{7, 3, 0, 4, 2}, {7, 2, 2, 3, 1}, {7, 0, 0, 1, 1}, {9, 3, 0, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tiles - c.removed << " tiles at page " << c.page);
        area = std::make_unique<CMultiVideoUI>();
        area->setContainer(&container);
        area->setCurLayoutMode(CMultiVideoUI::Vertical2);
        addRemotes(200, c.tiles);
        area->layoutChange();
        for (int i = 0; i < c.downClicks; ++i) area->onDownBtnClicked();
        area->setCurLayoutMode(CMultiVideoUI::Tiled);
        // The removals relayout at once. In the vertical arrangement that would already pull the
        // page back, so the area is switched to tiled first.
        for (int i = 0; i < c.removed; ++i) area->RemoveVideoAndRelayWindow(200 + uint32_t(i), 0);
        ASSERT_EQ(area->pageIndex(), c.page);
        // User 999 has no tile, which is the case under test; the report adds none.
        area->OnUserVideoState(999, 2, 0);
        EXPECT_EQ(area->pageIndex(), c.pageAfter);
    }
}

// Two areas show the same participants, but the sample handed to the first one may reach just the
// renderers published as routes. Delivery is not immediate, so arrival is waited for.
TEST_F(VideoAreaTiles, ExtraScreenSamplesReachOnlyTheRoutedRemoteTiles) {
    addRemotes(10, 2);
    // A key frame (header: H.264 with the key bit, 160 x 128, stamp 4000) that a render keeps
    // as its last one.
    std::vector<uint8_t> key = {0x13, 20, 16, 0xA0, 0x0F, 0, 0};
    key.resize(1200, 0x5A);
    uint32_t length = 0;
    // The length is set to zero before the read, so a render without a frame cannot show the
    // length of the render asked before it. The null buffer means that just the size is wanted.
    const auto lastFrame = [&](uint32_t render) {
        length = 0;
        remote.get()->ReadLastFrame(render, nullptr, &length);
        return length;
    };
    const uint32_t own = area->FindVideo(10, 0)->renderID();

    // Without extra screens nothing is passed on: the area's own tiles get their stream from
    // the media transport, not from it.
    area->OnMediaData(2, 0, key.data(), uint32_t(key.size()), 10, 0);

    CMultiVideoUI extra;
    extra.setContainer(&container);
    ASSERT_TRUE(extra.AddVideo(10, 0));
    ASSERT_TRUE(extra.AddVideo(11, 0));
    ASSERT_TRUE(extra.AddVideo(1, 0));
    // The routes are a published snapshot, so they are collected after the tiles of the extra area
    // exist. Three tiles give two routes.
    ExtraVideoRoutes::instance().publish(collectExtraVideoRoutes({&extra}));
    EXPECT_EQ(ExtraVideoRoutes::instance().snapshot()->size(), 2u) << "the local tile has no route";
    area->OnMediaData(2, 0, key.data(), uint32_t(key.size()), 10, 0);
    const uint32_t routed = extra.FindVideo(10, 0)->renderID();
    EXPECT_TRUE(kvtest::waitFor([&] { return lastFrame(routed) == key.size(); }));
    // That nothing arrives can be shown only by watching for a while. The check covers both
    // samples, the one sent before the routes were published and the one after.
    EXPECT_TRUE(kvtest::neverWithin([&] { return lastFrame(own) != 0; }, std::chrono::milliseconds(300)));
    EXPECT_EQ(lastFrame(extra.FindVideo(11, 0)->renderID()), 0u) << "another participant's tile";
    // The route table is shared and outlives this test, so it is emptied while the extra area
    // still has its renderers.
    ExtraVideoRoutes::instance().publish({});

    extra.setCurExtraVideo({10, 11});
    EXPECT_TRUE(extra.getCurDisplayUserID().isEmpty());
}

// The device state is held by a shared instance. It is cleared in TearDown, which also runs when
// an ASSERT ends a test early, so no later test starts on the device.
class DeviceMeeting : public VideoAreaTiles {
protected:
    void TearDown() override { MeetingStator::instance()->clear(); }
    void joinDevice() {
        MeetingStator::instance()->t5Control(7);
        MeetingStator::instance()->t5Meeting(7);
        // A failed ASSERT in a helper leaves the helper and not the calling test, which goes on
        // and fails at its own checks.
        ASSERT_TRUE(MeetingStator::instance()->isT5Meeting());
    }
};

// On the device the local tile exists with its name but without renderer or store entry. The
// switch back fills in what was left out, on the same tile, so the pointer taken at the start
// stays in use.
TEST_F(DeviceMeeting, LocalTileWaitsForTheComputerThenGetsARendererAndTheCamera) {
    joinDevice();
    ASSERT_TRUE(area->AddVideo(1, 2));
    CVideoUI* local = area->FindVideo(1, 2);
    EXPECT_EQ(local->renderID(), 0u);
    EXPECT_FALSE(local->repaintsOnFrames());
    EXPECT_EQ(local->userName(), QStringLiteral("Me"));
    EXPECT_EQ(store->getImageData(1, 2), nullptr);
    local->SetVideoDisplayMode(3);  // no renderer: nothing

    MeetingStator::instance()->clear();
    area->videoSwitchFromT5ToLocal();
    EXPECT_NE(local->renderID(), 0u);
    EXPECT_TRUE(local->repaintsOnFrames());
    EXPECT_NE(store->getImageData(1, 2), nullptr);
    // The camera started is number 2, the one the tile was added for, and not a default one.
    EXPECT_EQ(container.startedCameras, std::vector<int>({2}));
    area->videoSwitchFromT5ToLocal();  // it has one now: nothing more
    EXPECT_EQ(container.startedCameras.size(), 1u);
}

TEST_F(DeviceMeeting, MeetingManagerBuildsSwitchesAndReleasesTheArea) {
    // The flag is shared, so it is set to false first; the later check then proves that
    // initMeeting turned it on.
    VideoImageManager::instance()->setInMeeting(false);
    CMeetingManager manager;
    manager.setContainer(&container);
    manager.initMeeting();
    CMultiVideoUI* managed = manager.multiVideo();
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(managed->container(), &container);
    EXPECT_TRUE(VideoImageManager::instance()->isInMeeting());
    ASSERT_NE(manager.meetingUi(), nullptr);
    EXPECT_EQ(manager.meetingUi()->frame().getMultiVideo(), managed);
    EXPECT_TRUE(manager.meetingUi()->isAncestorOf(managed)) << "on the stage";

    container.addUser(10, L"Ann", false, 3);
    ASSERT_TRUE(managed->AddVideo(10, 0));
    manager.AddLocalVideo(0);
    ASSERT_NE(managed->FindVideo(1, 0), nullptr);
    EXPECT_EQ(managed->FindVideo(1, 0)->getSortEnterID() > 0, true) << "added as a switched-on camera";
    // The signals are emitted on the manager and the effect is read from the tile, which tests the
    // connection between the two. Ann's right of 3 first makes her host, then data state 2
    // outranks it.
    emit manager.userVideoState(10, 2, 0);
    EXPECT_EQ(managed->FindVideo(10, 0)->getSortID(), CMultiVideoUI::kSortHost);
    emit manager.userDataState(10, 2);
    EXPECT_EQ(managed->FindVideo(10, 0)->getSortID(), CMultiVideoUI::kSortPresenter);

    // Onto the device and back: the local tile is rebuilt without a renderer, then gets one.
    joinDevice();
    managed->videoSwitchFromLocalToT5();
    // The tile is looked up again after each switch instead of kept in a pointer, because the
    // switch to the device replaces it. The count of two shows that the old one went.
    ASSERT_NE(managed->FindVideo(1, 0), nullptr);
    EXPECT_EQ(managed->getVideoCount(), 2);
    EXPECT_EQ(managed->FindVideo(1, 0)->renderID(), 0u);
    MeetingStator::instance()->clear();
    managed->videoSwitchFromT5ToLocal();
    EXPECT_NE(managed->FindVideo(1, 0)->renderID(), 0u);

    manager.switchToShareMode(true, false);
    // Sharing takes the area out of the frame but does not destroy it: ending the share puts the
    // same object back.
    EXPECT_EQ(manager.meetingUi()->frame().getMultiVideo(), nullptr);
    manager.switchToShareMode(false, false);
    EXPECT_EQ(manager.meetingUi()->frame().getMultiVideo(), managed);

    // Clearing the log leaves the calls of the release alone in the check below: one stop for Ann
    // and none for the local tile.
    media.clear();
    manager.releaseMeeting();
    EXPECT_EQ(manager.multiVideo(), nullptr);
    EXPECT_EQ(media.only("StopRecvMedia"), Calls({call("StopRecvMedia", {10, 2, 0})}));
    EXPECT_EQ(store->entryCount(), entriesBefore);
    EXPECT_FALSE(VideoImageManager::instance()->isInMeeting());
    manager.releaseMeeting();  // nothing left (ASan sees a second delete)
}

}  // namespace
