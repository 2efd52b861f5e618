// The file-server processor: the login state, the room file list it keeps in the container
// and the listeners it tells, on the main thread only (a report from another thread waits for
// the main thread's turn).
#include "core/container/FileSvrMsgProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/ContainerFakes.h"
#include "core/container/ConfDataContainer.h"
#include "platform/MainThreadPost.h"

namespace {

using Calls = std::vector<std::string>;

// The number goes into Data1 and the other fields stay zero, so guid(1) and guid(2) differ in
// Data1 alone. The logs below print just that field.
_GUID guid(uint32_t n) {
    _GUID g{};
    g.Data1 = n;
    return g;
}

// The zeroed record leaves GuidParent at 0, the parent the rename test expects before a move is
// accepted. wcsncpy adds no terminator to a name of 63 characters or more; the short names used
// here are padded with zeros.
WFILELISTITEM entry(uint32_t id, const wchar_t* name) {
    WFILELISTITEM e{};
    e.Guid = guid(id);
    std::wcsncpy(e.FileDisplayName, name, 63);
    return e;
}

// Records each change it hears and on which thread.
class Listener : public IFileManagerActionNotify {
public:
    explicit Listener(std::string name) : name_(std::move(name)) {}
    Calls calls;
    std::vector<std::thread::id> threads;

    // The item is read without a null check, so a null report passed on to a listener would crash
    // the test instead of going unnoticed.
    void OnAddFile(const WFILELISTITEM* item) override {
        add("OnAddFile(" + std::to_string(item->Guid.Data1) + ")");
    }
    void OnDelFile(const _GUID* id) override { add("OnDelFile(" + std::to_string(id->Data1) + ")"); }
    void OnAddDir(const WFILELISTITEM*) override { add("OnAddDir"); }
    void OnDelDir(const _GUID*) override { add("OnDelDir"); }
    void OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) override {
        add("OnRenameRep(" + std::to_string(id.Data1) + "," + kvtest::narrow(name) + "," +
            std::to_string(result) + ")");
    }
    // Logged so that an empty call list in the login test proves the processor kept the result to
    // itself.
    void OnLoginResult(uint32_t, uint8_t, int8_t, uint32_t) override { add("OnLoginResult"); }
    void OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) override {
        add("OnMoveFileRep(" + std::to_string(id.Data1) + "," + std::to_string(target.Data1) + "," +
            std::to_string(result) + ")");
    }

private:
    // Both vectors grow together, so threads[i] belongs to calls[i] until a test clears calls
    // alone.
    void add(std::string c) {
        calls.push_back(name_ + "." + c);
        threads.push_back(std::this_thread::get_id());
    }
    std::string name_;
};

// Keeps the list's order, so a comparison checks the order of entries as well as their presence.
std::vector<std::wstring> names(CConfDataContainer& c) {
    std::vector<std::wstring> out;
    for (const auto& e : c.GetRoomFileList()) out.push_back(e.FileDisplayName);
    return out;
}

// The container is declared before the processor that is given its address, so it is destroyed
// after it.
class FileSvrTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setMainThreadPost(&post);
        processor.SetContainer(&container);
        processor.AddNotify(&first);
        processor.AddNotify(&second);
        processor.AddNotify(&first);  // once only
        processor.AddNotify(nullptr);
    }
    // Runs before the fixture's members are destroyed, so the global pointer does not outlive
    // post.
    void TearDown() override { platform::setMainThreadPost(nullptr); }

    platform::SyntheticMainThreadPost post;
    CConfDataContainer container;
    CFileSvrMsgProcessor processor;
    Listener first{"first"};
    Listener second{"second"};
};

TEST_F(FileSvrTest, ChangesReachTheListAndEveryListenerOnce) {
    const WFILELISTITEM a = entry(1, L"a"), b = entry(2, L"b");
    processor.OnAddFile(&a);
    processor.OnAddFile(&b);
    processor.OnDelFile(&a.Guid);
    // Treated as files, these two calls would put a back and take b out, and the list would no
    // longer be just b.
    processor.OnAddDir(&a);  // folders change nothing
    processor.OnDelDir(&b.Guid);
    processor.OnAddFile(nullptr);
    EXPECT_EQ(names(container), std::vector<std::wstring>({L"b"}));
    EXPECT_EQ(first.calls, Calls({"first.OnAddFile(1)", "first.OnAddFile(2)", "first.OnDelFile(1)"}));
    EXPECT_EQ(second.calls, Calls({"second.OnAddFile(1)", "second.OnAddFile(2)", "second.OnDelFile(1)"}));
    processor.ClearNotify();
    // The report still reaches the processor, but the cleared listener stays at its three earlier
    // calls.
    processor.OnAddFile(&a);
    EXPECT_EQ(first.calls.size(), 3u);
}

TEST_F(FileSvrTest, ARenameOrMoveChangesTheListOnlyWhenTheServerAcceptedIt) {
    const WFILELISTITEM a = entry(1, L"a");
    processor.OnAddFile(&a);
    first.calls.clear();
    second.calls.clear();
    struct Case {
        const char* name;
        uint16_t result;
        std::wstring wantName;
        uint32_t wantParent;
    };
    // The refused case must come first: it needs the entry still named a with parent 0, which the
    // accepted case changes for good. Result 0 means accepted; 9 stands for a refusal.
    const Case cases[] = {{"refused", 9, L"a", 0}, {"accepted", 0, L"renamed", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first.calls.clear();
        processor.OnRenameRep(guid(1), L"renamed", c.result);
        processor.OnMoveFileRep(guid(1), guid(50), c.result);
        EXPECT_EQ(names(container), std::vector<std::wstring>({c.wantName}));
        EXPECT_EQ(container.GetRoomFileList().front().GuidParent.Data1, c.wantParent);
        const std::string r = std::to_string(c.result);
        EXPECT_EQ(first.calls,
                  Calls({"first.OnRenameRep(1,renamed," + r + ")", "first.OnMoveFileRep(1,50," + r + ")"}));
    }
    // Unlike first, second is not cleared inside the loop: two cases with two reports each make 4,
    // so refusals are reported too.
    EXPECT_EQ(second.calls.size(), 4u);
}

TEST_F(FileSvrTest, OnlyASuccessfulLoginSetsTheFlagAndAFailureLeavesIt) {
    EXPECT_FALSE(processor.IsFileSvrLogined());
    // The last argument decides. 9 leaves the flag false, 0 sets it, and a later 3 leaves it true;
    // it takes SetBeLogined(false) to clear it.
    processor.OnLoginResult(1, 0, 0, 9);
    EXPECT_FALSE(processor.IsFileSvrLogined());
    processor.OnLoginResult(1, 0, 0, 0);
    EXPECT_TRUE(processor.IsFileSvrLogined());
    processor.OnLoginResult(1, 0, 0, 3);
    EXPECT_TRUE(processor.IsFileSvrLogined());
    processor.SetBeLogined(false);
    EXPECT_FALSE(processor.IsFileSvrLogined());
    EXPECT_TRUE(first.calls.empty()) << "listeners do not hear of logins";
}

// This processor never gets SetContainer, so both the add and the accepted rename must skip the
// list update and still notify.
TEST_F(FileSvrTest, WithoutAContainerTheListenersStillHear) {
    CFileSvrMsgProcessor alone;
    Listener l("l");
    alone.AddNotify(&l);
    const WFILELISTITEM a = entry(1, L"a");
    alone.OnAddFile(&a);
    alone.OnRenameRep(guid(1), L"x", 0);
    EXPECT_EQ(l.calls, Calls({"l.OnAddFile(1)", "l.OnRenameRep(1,x,0)"}));
}

TEST_F(FileSvrTest, AReportFromAnotherThreadIsAppliedOnTheMainThreadInOrder) {
    std::thread library([&] {
        // These records live on the library thread's stack and are gone after the join, before the
        // posted work runs. The processor therefore has to keep its own copies of the record and
        // the id.
        const WFILELISTITEM a = entry(1, L"a"), b = entry(2, L"b");
        processor.OnAddFile(&a);
        processor.OnAddFile(&b);
        processor.OnRenameRep(guid(2), L"bb", 0);
        processor.OnDelFile(&a.Guid);
        processor.OnLoginResult(1, 0, 0, 0);
    });
    library.join();
    // Nothing has changed before the main thread's turn.
    EXPECT_TRUE(container.GetRoomFileList().empty());
    EXPECT_TRUE(first.calls.empty());
    EXPECT_FALSE(processor.IsFileSvrLogined());

    // Work may be posted again while a turn runs, so several turns are allowed. The limit of ten
    // makes endless reposting end in failed checks, not a hang.
    for (int turn = 0; turn < 10 && post.pending() > 0; ++turn) post.runPending();
    EXPECT_EQ(names(container), std::vector<std::wstring>({L"bb"}));
    EXPECT_EQ(first.calls, Calls({"first.OnAddFile(1)", "first.OnAddFile(2)", "first.OnRenameRep(2,bb,0)",
                                  "first.OnDelFile(1)"}));
    // The reports came from the library thread, yet each listener call must carry the test
    // thread's id.
    for (auto id : first.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(processor.IsFileSvrLogined());
}

}  // namespace
