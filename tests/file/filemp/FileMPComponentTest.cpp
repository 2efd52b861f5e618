// The FileMP component and module: transfer ids, the results of its operations for unknown
// ids and small buffers, and the module's entry points and template table.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "file/filemp/FileMP.h"
#include "file/filemp/FileMPModule.h"
#include "FileMPTestSupport.h"

namespace {

using std::chrono::milliseconds;

const _GUID kGuid = {0x0A0B0C0D, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};
const char* const kLink = "TCP:127.0.0.1:9";
// 38 characters, braces included. GetFileUrl returns this text for an upload the server has not
// yet given a URL.
const wchar_t* const kGuidText = L"{0a0b0c0d-1112-1314-2122-232425262728}";

class ComponentTest : public ::testing::Test {
protected:
    // Starts an upload with fixed ids and link and returns the transfer id, or 0 if the start
    // failed.
    uint32_t Upload(filetest::Component& c, const std::wstring& path) {
        _GUID guid = kGuid;
        return c->StartSendFile(&guid, 1, 2, 3, kLink, 0, path.c_str(), nullptr, &notify, nullptr);
    }
    filetest::ShortTimes times;
    filetest::MainThread main;
    filetest::SessionManagerDouble sm;
    filetest::TestFactory factory;
    filetest::EventLog events;
    // Built from events, which therefore has to be declared before it: members are initialized in
    // the order of declaration. Both outlive the component, which is a local variable in each
    // test.
    WBASE_NOTIFY notify = events.Notify();
    kvtest::TempDir dir;
};

// The start calls return an id, 0 for a failed start, or an error code for a bad argument, all
// through one uint32_t. A caller has to rule out both 0 and the error codes before using the value
// as an id.
TEST_F(ComponentTest, IdsStartAtOneAndAFailedStartUsesOneUp) {
    filetest::Component c(&sm, &factory, false);
    ASSERT_NE(c.get(), nullptr);
    // The file exists, so the first upload can't fail for want of a source.
    ASSERT_TRUE(filetest::WriteFile(dir.file("f"), filetest::Pattern(10)));
    const std::wstring path = filetest::Wide(dir.file("f"));
    // Without Initialize the transfer refuses to start; the id is used up all the same.
    EXPECT_EQ(Upload(c, path), 0u);
    ASSERT_EQ(c->Initialize(&sm), S_OK);
    // A request that fails its argument check takes no id.
    _GUID guid = kGuid;
    EXPECT_EQ(c->StartSendFile(nullptr, 1, 2, 3, kLink, 0, path.c_str(), nullptr, &notify, nullptr),
              uint32_t(E_POINTER));
    EXPECT_EQ(c->StartSendFile(&guid, 1, 2, 3, nullptr, 0, path.c_str(), nullptr, &notify, nullptr),
              uint32_t(E_POINTER));
    // Here the missing argument is the notify pointer; the folder is given.
    EXPECT_EQ(c->StartRecvFile(&guid, 1, 2, 3, kLink, L"/tmp", nullptr, 0, nullptr, nullptr),
              uint32_t(E_POINTER));
    // The refused first upload took id 1 and the three argument errors took none, so this one gets
    // 2.
    EXPECT_EQ(Upload(c, path), 2u);
    // A download without a folder fails its start and uses id 3.
    EXPECT_EQ(c->StartRecvFile(&guid, 1, 2, 3, kLink, nullptr, nullptr, 0, &notify, nullptr), 0u);
    const std::wstring folder = filetest::Wide(dir.file("down"));
    EXPECT_EQ(c->StartRecvFile(&guid, 1, 2, 3, kLink, folder.c_str(), nullptr, 0, &notify, nullptr), 4u);
    EXPECT_EQ(c->StopFile(2), S_OK);
    EXPECT_EQ(c->StopFile(4), S_OK);
    // Ids 2 and 4 are stopped by now, yet the counter goes on to 5.
    EXPECT_EQ(Upload(c, path), 5u);  // never reused
}

TEST_F(ComponentTest, UnknownIdsAndSmallBuffers) {
    filetest::Component c(&sm, &factory);
    ASSERT_TRUE(c.ready());
    // A null session manager is refused without undoing the earlier initialization: the upload
    // below still starts.
    EXPECT_EQ(c->Initialize(nullptr), E_POINTER);
    // Stopping an unknown transfer counts as success. The count and the error code are 0 for an
    // unknown id, so those two calls can't tell it from a transfer without files or errors.
    EXPECT_EQ(c->StopFile(42), S_OK);
    EXPECT_EQ(c->GetSubFileCount(42), 0u);
    EXPECT_EQ(c->GetErrorCode(42), 0u);
    WSUBFILEITEM item{};
    EXPECT_EQ(c->GetSubFileInfo(42, 0, &item), E_FAIL);
    // The pointer is checked before the id: even for the unknown id 42 the answer is E_POINTER,
    // not E_FAIL.
    EXPECT_EQ(c->GetSubFileInfo(42, 0, nullptr), E_POINTER);
    EXPECT_EQ(c->TransferSubFile(42, 0, 2, 0), E_FAIL);
    EXPECT_EQ(c->GetProgress(42, nullptr, nullptr), E_FAIL);
    wchar_t url[64];
    EXPECT_EQ(c->GetFileUrl(42, url, 64), E_FAIL);

    ASSERT_TRUE(filetest::WriteFile(dir.file("f"), filetest::Pattern(1234)));
    const uint32_t id = Upload(c, filetest::Wide(dir.file("f")));
    ASSERT_EQ(id, 1u);
    // Until the server names one, the URL is the GUID's text.
    const uint32_t length = uint32_t(std::wcslen(kGuidText));
    // The length given must include the terminator: 38 characters need room for 39. A null buffer
    // gives the same error as a short one.
    EXPECT_EQ(c->GetFileUrl(id, url, length), E_OUTOFMEMORY);
    EXPECT_EQ(c->GetFileUrl(id, nullptr, 64), E_OUTOFMEMORY);
    ASSERT_EQ(c->GetFileUrl(id, url, length + 1), S_OK);
    EXPECT_STREQ(url, kGuidText);

    // The file shows up in the list some time after the start has returned, so the test waits for
    // it before asking for details.
    ASSERT_TRUE(main.Until([&] { return c->GetSubFileCount(id) == 1; }));
    // With one file, index 0 is the last valid one.
    EXPECT_EQ(c->GetSubFileInfo(id, 1, &item), E_INVALIDARG);
    EXPECT_EQ(c->GetSubFileInfo(id, 0, nullptr), E_POINTER);
    ASSERT_EQ(c->GetSubFileInfo(id, 0, &item), S_OK);
    EXPECT_EQ(item.dwSize, 1234u);
    EXPECT_EQ(item.dwTransferred, 0u);
    EXPECT_EQ(item.bMainFile, 0);
    EXPECT_EQ(std::wstring(item.wszSubFilePath), filetest::Wide(dir.file("f")));
    uint32_t total = 0;
    // The second output may be null when just the total is wanted.
    EXPECT_EQ(c->GetProgress(id, &total, nullptr), S_OK);
    EXPECT_EQ(total, 1234u);
}

TEST_F(ComponentTest, APathOf256CharactersOrMoreIsNotCopied) {
    filetest::Component c(&sm, &factory);
    std::string folder = dir.path();
    // Each round adds 41 characters and creates that level at once. Many short names are used
    // because file systems commonly limit a single name to 255 bytes.
    while (folder.size() < 300) {
        folder += "/" + std::string(40, 'd');
        ASSERT_TRUE(platform::makeDirs(folder));
    }
    ASSERT_TRUE(filetest::WriteFile(folder + "/f", filetest::Pattern(9)));
    const uint32_t id = Upload(c, filetest::Wide(folder + "/f"));
    ASSERT_TRUE(main.Until([&] { return c->GetSubFileCount(id) == 1; }));
    WSUBFILEITEM item;
    // Filled with x beforehand, so the empty path checked at the end must have been written by the
    // call and is not left over. The call still succeeds and reports the size.
    std::wmemset(item.wszSubFilePath, L'x', 256);
    ASSERT_EQ(c->GetSubFileInfo(id, 0, &item), S_OK);
    EXPECT_EQ(item.dwSize, 9u);
    EXPECT_EQ(item.wszSubFilePath[0], 0);
}

TEST(FileMPModule, EntryTableAndTemplates) {
    EXPECT_EQ(PMDll_FileMP(nullptr), E_POINTER);
    ComponentDll table{};
    // The caller states the size of its table, and the entry point accepts 40 but not 44. On
    // refusal the table stays unfilled.
    table.size = 44;
    EXPECT_EQ(PMDll_FileMP(&table), E_FAIL);
    EXPECT_EQ(table.GetInfo, nullptr);
    table.size = 40;
    ASSERT_EQ(kComponentDllBasicSize, 40u);
    ASSERT_EQ(PMDll_FileMP(&table), S_OK);
    EXPECT_EQ(table.GetInfo, &WDllGetInfo_FileMP);
    EXPECT_EQ(table.GetComponentObject, &WDllGetComponentObject_FileMP);
    EXPECT_EQ(table.CanUnloadNow, &WDllCanUnloadNow_FileMP);
    EXPECT_EQ(table.CreateComponent, &WDllCreateComponent_FileMP);

    // third starts at 7 to show that the call really writes the 0.
    uint32_t version = 0, count = 0, third = 7;
    EXPECT_EQ(WDllGetInfo_FileMP(&version, &count, &third), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(third, 0u);
    // Each output may be null; the call then just succeeds.
    EXPECT_EQ(WDllGetInfo_FileMP(nullptr, nullptr, nullptr), S_OK);

    const ComponentTemplate* rows = nullptr;
    int32_t n = 0;
    ASSERT_EQ(WDllGetComponentObject_FileMP(&rows, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(static_cast<const char*>(rows[0].name), "FileMP");
    EXPECT_EQ(*rows[0].clsid, CLSID_FileMP2);
    EXPECT_EQ(rows[0].category, nullptr);
    EXPECT_EQ(rows[0].create, &CFileMP::CreateInstance);
}

// Follows one object from creation to its last Release, then tries the ways creation can fail.
TEST(FileMPModule, CreationThroughTheModule) {
    filetest::TestFactory factory;
    void* out = nullptr;
    ASSERT_EQ(WDllCreateComponent_FileMP(CLSID_FileMP2, IID_IFileMP2, nullptr, &factory, &out), S_OK);
    ASSERT_NE(out, nullptr);
    // The void pointer was made from an IUnknown pointer, so it is cast back to that type first
    // and then down to IFileMP2. Going straight from void to IFileMP2 would skip any pointer
    // adjustment between the two.
    auto* mp = static_cast<IFileMP2*>(static_cast<IUnknown*>(out));
    void* unknown = nullptr;
    EXPECT_EQ(mp->QueryInterface(IID_IUnknown, &unknown), S_OK);
    // A successful QueryInterface adds a reference, which has to be given back or the object would
    // outlive the final Release.
    static_cast<IUnknown*>(unknown)->Release();
    void* none = nullptr;
    EXPECT_EQ(mp->QueryInterface(IID_IMemoryAllocator, &none), E_NOINTERFACE);
    EXPECT_EQ(mp->QueryInterface(IID_IFileMP2, nullptr), E_POINTER);
    EXPECT_NE(WDllCanUnloadNow_FileMP(), S_OK);  // a framework object is alive
    mp->Release();

    const _GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(WDllCreateComponent_FileMP(other, IID_IFileMP2, nullptr, &factory, &out), E_FAIL);
    HRESULT hr = S_OK;
    // The result pointer is optional: with no factory, creation returns null whether or not there
    // is a place for the error code.
    EXPECT_EQ(CFileMP::CreateInstance(nullptr, &factory, nullptr), nullptr);
    EXPECT_EQ(CFileMP::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
}

}  // namespace
