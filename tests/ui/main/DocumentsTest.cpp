// The documents page offscreen over a container of the test's own and a scripted
// document-library component: the service's reports, checks, starts, progress, end, failure
// and deletes; the upload dialog's bar, states and closing; the rows; the icons; the upload
// button of the main window with its file chooser and folder setting; and screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UiMainTestSupport.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVErrorMessage.h"
#include "app/shell/KVLanguager.h"
#include "core/NullConfDataContainer.h"
#include "platform/Paths.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "support/TestSupport.h"
#include "ui/main/DocCell.h"
#include "ui/main/DocCellIconProvider.h"
#include "ui/main/DocImpl.h"
#include "ui/main/DocListWidget.h"
#include "ui/main/DocUploadUI.h"
#include "ui/main/MainUi.h"
#include "ui/main/UiMainShell.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"

using uimaintest::child;
using uimaintest::shownBox;
using uimaintest::spinUntil;
using uimaintest::takeBox;

namespace {

// These are the event numbers the scripted component passes to an upload's notify record. A test
// further down sends 4099, which is none of them, to show that other numbers are ignored.
constexpr uint64_t kProgress = 4101;
constexpr uint64_t kComplete = 4098;
constexpr uint64_t kFailed = 4097;

// The number goes into Data1, where calls() reads it back for its log. The last byte is set as
// well, so that even guidOf(0) differs from an all-zero id.
_GUID guidOf(uint32_t n) {
    _GUID g{};
    g.Data1 = n;
    g.Data4[7] = 0x5a;
    return g;
}

// A byte comparison is enough, since the 4 + 2 + 2 + 8 bytes of a GUID leave no padding between
// them.
bool sameGuid(const _GUID& a, const _GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The whole field is cleared before the copy, so no old characters remain behind the text. At most
// N - 1 characters are taken, which keeps the last one as the terminator: in a field of 8, a text
// of 10 is cut to 7.
template <size_t N>
void put(wchar_t (&field)[N], const std::wstring& text) {
    std::wmemset(field, 0, N);
    std::wmemcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Reading stops at the first zero or at the field's end, so a field filled to its last character
// is read without running past it.
template <size_t N>
std::wstring text(const wchar_t (&field)[N]) {
    return std::wstring(field, wcsnlen(field, N));
}

// Both name fields get the same text and the parent stays zero. The service does not need a parent
// for a reported entry, just the type to tell the root from a document.
WFILELISTITEM entry(uint32_t id, const std::wstring& name, const std::wstring& extension, uint16_t type,
                    uint32_t size, int64_t created) {
    WFILELISTITEM item{};
    item.Guid = guidOf(id);
    put(item.FileDisplayName, name);
    put(item.FileName, name);
    put(item.FileExName, extension);
    item.FileType = type;
    item.FileSize = size;
    item.FileCreateTime = created;
    return item;
}

// The library's report of one entry.
void tell(DocImpl& docs, const WFILELISTITEM& item) {
    // This is the call the component makes for each entry it reports, made here without a server
    // in between.
    docs.OnAddFile(&item);
}

// What the service asked of the component and the container, in order.
std::vector<std::string>& calls() {
    // The component, the container and some signal handlers write to this one list, so a test can
    // check the order between them and not just within each. SetUp empties it; a test clears it
    // again before the step it looks at.
    static std::vector<std::string> list;
    return list;
}

// The document-library component as the script of the test answers it.
class ScriptedFileManager : public IFileManager {
public:
    // The arguments are copied, because the caller's record and strings need not outlive the call.
    // The copied notify record is what lets a test send events for the upload later on.
    struct Start {
        WFILELISTITEM item;
        std::wstring path;
        std::wstring name;
        WBASE_NOTIFY notify;
    };

    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and nothing is freed on Release: the object is a member of the test's
    // container and lives as long as that does.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(IUnknown*, const wchar_t*, const wchar_t*) override { return S_OK; }
    HRESULT Login(uint16_t, const char*, const char*, uint32_t, uint32_t, const char*, const wchar_t*,
                  const char*, const char*, IFileListNotify*) override {
        return S_OK;
    }
    HRESULT Logout() override { return S_OK; }
    HRESULT AddDir(_GUID*, const _GUID&, const wchar_t*) override { return S_OK; }
    HRESULT DeleteDir(_GUID*) override { return S_OK; }
    // The log shows the id's Data1, the number given to guidOf().
    HRESULT DeleteFile(_GUID* id) override {
        calls().push_back("DeleteFile " + std::to_string(id->Data1));
        return S_OK;
    }
    HRESULT Rename(_GUID*, const wchar_t*) override { return S_OK; }
    HRESULT MoveFile(_GUID*, _GUID*) override { return S_OK; }
    // This older form of the start records nothing, so a service that used it would leave `starts`
    // empty and fail the tests.
    uint32_t StartSendFile(_GUID*, const wchar_t*, const wchar_t*, WBASE_NOTIFY*) override { return 0; }
    uint32_t StartSendFile2(WFILELISTITEM* item, const wchar_t* path, const wchar_t* name,
                            WBASE_NOTIFY* notify) override {
        // The start is recorded even when it is going to be refused; a nextId of 0 is the refusal.
        starts.push_back({*item, path, name, *notify});
        calls().push_back("StartSendFile2");
        return nextId;
    }
    HRESULT GetFileSrvInfo(uint32_t, uint32_t*, uint16_t*, char*, uint32_t) override { return S_OK; }
    uint32_t StartRecvFile(_GUID*, uint32_t, uint16_t, const char*, const wchar_t*, const wchar_t*, int8_t,
                           WBASE_NOTIFY*) override {
        return 0;
    }
    uint32_t GetSubFileCount(uint32_t) override { return 0; }
    HRESULT GetSubFileInfo(uint32_t, uint32_t, WSUBFILEITEM*) override { return E_FAIL; }
    HRESULT TransferSubFile(uint32_t, uint32_t, uint32_t, int8_t) override { return S_OK; }
    HRESULT StopFile(uint32_t id) override {
        calls().push_back("StopFile " + std::to_string(id));
        return S_OK;
    }
    // An id without an entry in the map gives E_FAIL and leaves both outputs untouched. A test
    // clears the map to play a component that knows no progress.
    HRESULT GetProgress(uint32_t id, uint32_t* total, uint32_t* done) override {
        const auto found = progress.find(id);
        if (found == progress.end()) return E_FAIL;
        *total = found->second.first;
        *done = found->second.second;
        return S_OK;
    }
    HRESULT GetFileUrl(uint32_t, wchar_t*, uint32_t) override { return E_FAIL; }
    // The same code is given for whatever transfer is asked about, so a test sets it just before
    // it reports a failure.
    uint32_t GetErrorCode(uint32_t) override { return errorCode; }
    int EnableSaveFileInServer() override { return 0; }
    HRESULT Refresh() override { return S_OK; }

    // The last start's notify record told `event`.
    void tell(uint64_t event) {
        // Without this check back() on an empty list would be undefined. The ASSERT returns from
        // tell() alone; the test goes on, marked as failed.
        ASSERT_FALSE(starts.empty());
        // The event carries the current nextId and not the id the last start was given. A test
        // must therefore leave nextId alone between a start and the events for it.
        WBASELIB::DeliverNotify(starts.back().notify, event, int64_t(nextId));
    }

    uint32_t nextId = 7;
    uint32_t errorCode = 0;
    // The pair is total first and done second, keyed by the transfer id, in the order in which
    // GetProgress hands them out.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> progress;
    std::vector<Start> starts;
};

class RecordingProcessor : public IFileSvrMsgProcessor {
public:
    // The pointer is kept without ownership, so a test can compare it with the address of its
    // service.
    void AddNotify(IFileManagerActionNotify* notify) override { notifies.push_back(notify); }
    bool IsFileSvrLogined() override { return true; }
    void ClearNotify() override {}
    std::vector<IFileManagerActionNotify*> notifies;
};

// The container answers with its own scripted component and processor. DelRoomFile is logged and
// changes no list, so what a test sees of a delete is the calls and the rows.
class DocContainer : public kvtest::NullConfDataContainer {
public:
    IFileManager* GetFileManager() override { return &manager; }
    IFileSvrMsgProcessor* GetFileSvrMsgProcessor() override { return &processor; }
    void DelRoomFile(const _GUID* id) override {
        calls().push_back("DelRoomFile " + std::to_string(id->Data1));
    }
    void SetWBRoot(const WFILELISTITEM* item) override {
        // The entry is copied, as the pointer belongs to the caller of the report.
        root = *item;
        calls().push_back("SetWBRoot");
    }
    ScriptedFileManager manager;
    RecordingProcessor processor;
    WFILELISTITEM root{};
};

class Documents : public ::testing::Test {
protected:
    void SetUp() override {
        // The type has to be known to Qt's meta-object system before a queued signal can carry an
        // id as an argument.
        qRegisterMetaType<GUID>("GUID");
        // The container is set for the whole process and must be in place before a test builds a
        // service or a window.
        uimain::setContainer(&container_);
        calls().clear();
    }
    void TearDown() override {
        // The chooser and the container are taken out while the objects they refer to are still
        // there; container_ is destroyed after TearDown.
        uimain::setFileChooser({});
        uimain::setContainer(nullptr);
        // The check comes before clearAll(), which would otherwise hide a box the test forgot to
        // answer.
        EXPECT_EQ(shownBox(), nullptr) << "a box was left open";
        MessageboxManage::instance()->clearAll();
        // Objects given to deleteLater() are deleted now. No event loop runs between two tests, so
        // they would otherwise live on into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A file of `size` bytes (sparse) named `name` in the test's folder.
    QString file(const std::string& name, uintmax_t size = 5) {
        // The file is created empty and then given its length, so that on a file system with
        // sparse files even 4 GiB take no room and no time.
        const std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary) << "";
        std::filesystem::resize_file(path, size);
        return QString::fromStdString(path);
    }

    kvtest::TempDir dir_;
    DocContainer container_;
};

TEST_F(Documents, ReportsBecomeRowRequestsAndTheRootIsTheParentOfTheNextUpload) {
    DocImpl docs;
    // init() is what registers the service with the processor; without it a real library's reports
    // would not arrive. The test calls OnAddFile itself, so here the registration is checked on
    // its own.
    docs.init();
    EXPECT_EQ(container_.processor.notifies, (std::vector<IFileManagerActionNotify*>{&docs}));
    QSignalSpy rows(&docs, &DocImpl::addFile);

    // An entry of type 4 goes to the container as the root and makes no row. The service keeps its
    // id for the uploads that follow.
    tell(docs, entry(1, L"", L"", 4, 0, 100));
    EXPECT_EQ(rows.count(), 0) << "the root folder is no document";
    EXPECT_EQ(calls(), std::vector<std::string>{"SetWBRoot"});
    EXPECT_TRUE(sameGuid(container_.root.Guid, guidOf(1)));

    // The rows cover an ordinary name, one without an extension, which keeps the dot, one that
    // looks like markup and goes through unchanged, and one outside Latin script with size and
    // time 0.
    const struct {
        WFILELISTITEM item;
        QString name;
    } reports[] = {
        {entry(2, L"report", L"pdf", 1, 2048, 1461747600), QStringLiteral("report.pdf")},
        {entry(3, L"notes", L"", 1, 10, 1461747601), QStringLiteral("notes.")},
        {entry(4, L"<b>x</b>", L"txt", 1, 1, 5), QStringLiteral("<b>x</b>.txt")},
        {entry(5, L"\u62a5\u544a", L"docx", 1, 0, 0), QStringLiteral("\u62a5\u544a.docx")},
    };
    for (const auto& r : reports) docs.OnAddFile(&r.item);
    ASSERT_EQ(rows.count(), 4);
    // The arguments of a row request are the full name, the time, the size as text and the id, in
    // that order.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][0].toString(), reports[i].name);
        EXPECT_EQ(rows[i][1].value<long>(), long(reports[i].item.FileCreateTime));
        EXPECT_EQ(rows[i][2].toString(), GuiCommon::formatSizeToStr(reports[i].item.FileSize));
        EXPECT_TRUE(sameGuid(rows[i][3].value<GUID>(), reports[i].item.Guid));
    }

    // The upload's entry: a new id under the root, the name without its last extension.
    UploadFileItem item;
    // The name is split at its last dot: "a.b.c.txt" gives the name "a.b.c" and the extension
    // "txt". The length check in the next test splits at the first dot instead.
    const QString path = file("a.b.c.txt", 1234);
    ASSERT_TRUE(docs.parseUploadFile(path, &item));
    EXPECT_EQ(item.localPath, path);
    EXPECT_TRUE(sameGuid(item.entry.GuidParent, guidOf(1)));
    EXPECT_EQ(item.entry.FileType, 1);
    EXPECT_EQ(item.entry.FileSize, 1234u);
    EXPECT_EQ(text(item.entry.FileName), L"a.b.c");
    EXPECT_EQ(text(item.entry.FileDisplayName), L"a.b.c");
    EXPECT_EQ(text(item.entry.FileExName), L"txt");
    // An all-zero id would mean that none was made. The second parse of the same path shows that
    // the id does not come from the path.
    EXPECT_FALSE(sameGuid(item.entry.Guid, _GUID{}));
    UploadFileItem again;
    ASSERT_TRUE(docs.parseUploadFile(path, &again));
    EXPECT_FALSE(sameGuid(again.entry.Guid, item.entry.Guid)) << "each upload gets an id of its own";

    // A later root is the parent from then on.
    tell(docs, entry(9, L"", L"", 4, 0, 0));
    ASSERT_TRUE(docs.parseUploadFile(path, &again));
    EXPECT_TRUE(sameGuid(again.entry.GuidParent, guidOf(9)));
}

TEST_F(Documents, AFileThatMayNotBeUploadedIsRefusedWithItsReason) {
    DocImpl docs;
    // For this character the limit lies between 42 and 43, for a Latin letter between 63 and 64.
    const QString cjk42 = QString(42, QChar(0x6587));
    const QString cjk43 = QString(43, QChar(0x6587));
    // An empty box text marks a row that must be accepted. The rows come in pairs on both sides of
    // a limit: 201 and 202 entries, 63 and 64 letters, 4294967295 and 4294967296 bytes.
    const struct {
        const char* what;
        size_t listed;
        QString name;
        uintmax_t size;
        QString box;
    } rows[] = {
        {"201 entries", 201, QStringLiteral("a.txt"), 5, QString()},
        {"202 entries", 202, QStringLiteral("a.txt"), 5, QStringLiteral("您最多只能上传200个文档")},
        {"63 characters", 0, QString(63, QLatin1Char('n')) + QStringLiteral(".txt"), 5, QString()},
        {"64 characters", 0, QString(64, QLatin1Char('n')) + QStringLiteral(".txt"), 5,
         QStringLiteral("文件名过长，请修改文件名")},
        {"42 CJK characters", 0, cjk42 + QStringLiteral(".txt"), 5, QString()},
        {"43 CJK characters", 0, cjk43 + QStringLiteral(".txt"), 5,
         QStringLiteral("文件名过长，请修改文件名")},
        // The base name ends at the first dot.
        {"long after the first dot", 0, QStringLiteral("a.") + QString(70, QLatin1Char('n')), 5, QString()},
        {"just under 4 GiB", 0, QStringLiteral("big.bin"), (uintmax_t(1) << 32) - 1, QString()},
        {"4 GiB", 0, QStringLiteral("big.bin"), uintmax_t(1) << 32, QStringLiteral("文件过大，无法上传")},
        {"5 GiB", 0, QStringLiteral("big.bin"), uintmax_t(5) << 30, QStringLiteral("文件过大，无法上传")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The entries are blank, since the check looks at their number alone. Rows with 0 also
        // clear what the row before them left.
        container_.files.assign(r.listed, WFILELISTITEM{});
        const QString path = file(r.name.toStdString(), r.size);
        UploadFileItem item;
        const bool accepted = docs.parseUploadFile(path, &item);
        EXPECT_EQ(accepted, r.box.isEmpty());
        if (r.box.isEmpty()) {
            // The record's size has 32 bits. The largest accepted file, 4294967295 bytes, just
            // fits; one byte more would be stored as 0, which is what the refusal prevents.
            EXPECT_EQ(item.entry.FileSize, uint32_t(r.size));
            // A box appears through the event loop, so pending events are run first; without that
            // the check for no box would pass too early.
            uimaintest::settle(0);
            EXPECT_EQ(shownBox(), nullptr);
        } else {
            ASSERT_TRUE(spinUntil([] { return shownBox() != nullptr; }));
            // A refusal is shown with level 5, while the failure of a running upload further down
            // uses level 4.
            EXPECT_EQ(MessageboxManage::instance()->entries().front().level, 5);
            EXPECT_EQ(takeBox(), r.box);
            EXPECT_EQ(item.localPath, QString()) << "the record stays empty";
        }
        // Removed after each row, as the name big.bin comes up several times and would otherwise
        // keep its last size until it is made anew.
        std::filesystem::remove(path.toStdString());
    }
    EXPECT_EQ(calls(), std::vector<std::string>()) << "nothing was started";
}

TEST_F(Documents, TheStartSendsThePathAsChosenAndTheReportsBecomeSignals) {
    DocImpl docs;
    // Two records are kept: `told` has the values of the signals, while calls() places the signals
    // among the calls to the component.
    std::vector<std::string> told;
    QObject::connect(&docs, &DocImpl::onProcess,
                     [&](int p) { told.push_back("process " + std::to_string(p)); });
    QObject::connect(&docs, &DocImpl::onFinish, [&] { told.push_back("finish"); });
    QObject::connect(&docs, &DocImpl::onFail,
                     [&](unsigned c) { told.push_back("fail " + std::to_string(c)); });
    QObject::connect(&docs, &DocImpl::onProcess, [&](int) { calls().push_back("onProcess"); });
    QObject::connect(&docs, &DocImpl::onFinish, [&] { calls().push_back("onFinish"); });

    UploadFileItem item;
    // "\" is a character of the name.
    ASSERT_TRUE(docs.parseUploadFile(file("a\\b.txt"), &item));
    // startUpload() writes the transfer id and the state back into the item, which is how the
    // caller learns whether the start worked.
    docs.startUpload(item);
    ASSERT_EQ(container_.manager.starts.size(), 1u);
    const auto& start = container_.manager.starts[0];
    EXPECT_EQ(start.path, QString::fromStdString(dir_.file("a\\b.txt")).toStdWString());
    // The name argument stays empty: the component gets the whole path in the argument before it.
    EXPECT_EQ(start.name, L"");
    EXPECT_EQ(std::memcmp(&start.item, &item.entry, sizeof start.item), 0);
    // 7 is the scripted component's first nextId, and the same number has to be the key of the
    // progress map below.
    EXPECT_EQ(item.transferId, 7);
    EXPECT_EQ(item.state, DocImpl::Uploading);

    // Progress as the share of the bytes sent, also beyond 2^31.
    const struct {
        // The share is rounded down, so 1 of 3 gives 33. 3000000000 of 4000000000 gives 75,
        // although 3000000000 * 100 does not fit into 32 bits. A total of 0 gives no signal, as
        // there is no share to work out.
        uint32_t total, done;
        const char* signal;
    } progress[] = {{200, 80, "process 40"},
                    {3, 1, "process 33"},
                    {4000000000u, 3000000000u, "process 75"},
                    {10, 10, "process 100"},
                    {0, 0, nullptr}};
    for (const auto& p : progress) {
        told.clear();
        container_.manager.progress[7] = {p.total, p.done};
        container_.manager.tell(kProgress);
        EXPECT_EQ(told, p.signal ? std::vector<std::string>{p.signal} : std::vector<std::string>())
            << p.total << " " << p.done;
    }
    // With the map empty GetProgress fails, and the service must then stay silent and not report
    // stale numbers.
    container_.manager.progress.clear();
    told.clear();
    container_.manager.tell(kProgress);
    EXPECT_EQ(told, std::vector<std::string>()) << "no progress known";

    // The end: the transfer stopped, then the end, then the full bar.
    calls().clear();
    // The map is still empty here, so the 100 comes from the completion itself and not from a
    // progress query. The finish goes out before the 100, an order the peer test relies on as
    // well.
    container_.manager.tell(kComplete);
    EXPECT_EQ(calls(), (std::vector<std::string>{"StopFile 7", "onFinish", "onProcess"}));
    EXPECT_EQ(told, (std::vector<std::string>{"finish", "process 100"}));

    // A failure: the transfer stopped, its code reported.
    calls().clear();
    told.clear();
    // The event carries no error code. The service asks the component for it, so the code has to
    // be set before the event is sent.
    container_.manager.errorCode = 8211;
    container_.manager.tell(kFailed);
    EXPECT_EQ(calls(), (std::vector<std::string>{"StopFile 7"}));
    EXPECT_EQ(told, (std::vector<std::string>{"fail 8211"}));

    // Other events do nothing.
    calls().clear();
    told.clear();
    // Not even a StopFile may follow an unknown event.
    container_.manager.tell(4099);
    EXPECT_EQ(calls(), std::vector<std::string>());
    EXPECT_EQ(told, std::vector<std::string>());

    // A start the component refuses.
    container_.manager.nextId = 0;
    UploadFileItem refused;
    ASSERT_TRUE(docs.parseUploadFile(file("c.txt"), &refused));
    docs.startUpload(refused);
    EXPECT_EQ(refused.transferId, 0);
    EXPECT_EQ(refused.state, DocImpl::StartFailed);

    // Stopping and deleting.
    calls().clear();
    // Cancelling stops the transfer by its id. Deleting takes the entry out of the container's
    // list first and then asks the library for it.
    docs.cancelUpload(7);
    docs.deleteFile(guidOf(42));
    EXPECT_EQ(calls(), (std::vector<std::string>{"StopFile 7", "DelRoomFile 42", "DeleteFile 42"}));
}

// The component keeps its copy of the notify record after the service is destroyed, as a late
// report from a real transfer would find it. Destroying the service has to cut that link, or the
// events would reach freed memory.
TEST_F(Documents, AReportAfterTheServiceIsGoneReachesNothing) {
    auto docs = std::make_unique<DocImpl>();
    UploadFileItem item;
    ASSERT_TRUE(docs->parseUploadFile(file("a.txt"), &item));
    docs->startUpload(item);
    docs.reset();
    // This drops the recorded start, so whatever is in the list afterwards was caused by the late
    // events.
    calls().clear();
    // The progress is filled in on purpose: a service still listening would have something to
    // report.
    container_.manager.progress[7] = {10, 5};
    container_.manager.tell(kProgress);
    container_.manager.tell(kComplete);
    EXPECT_EQ(calls(), std::vector<std::string>());
}

// The record holds just what the dialog shows and the state it decides by; ids, path and transfer
// id keep their defaults, since no component stands behind these dialogs.
UploadFileItem uploadRecord(const std::wstring& name, uint32_t size, int64_t state = DocImpl::Uploading) {
    UploadFileItem item;
    put(item.entry.FileName, name);
    item.entry.FileSize = size;
    item.state = state;
    return item;
}

TEST_F(Documents, TheUploadDialogsBarNeverMovesBackAndItsStatesShow) {
    DocUploadUI dialog;
    // A name with tags in it shows that the label treats library text as plain text and does not
    // render it.
    dialog.setFileItem(uploadRecord(L"<i>plan</i>", 1536));
    dialog.show();
    auto* bar = child<QProgressBar>(dialog, "progressBar");
    auto* state = child<QLabel>(dialog, "uploadState");
    EXPECT_EQ(child<QLabel>(dialog, "filename")->text(), QStringLiteral("<i>plan</i>"));
    EXPECT_EQ(child<QLabel>(dialog, "filename")->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(dialog, "filesize")->text(), GuiCommon::formatSizeToStr(1536));
    EXPECT_EQ(child<KvTitleBar>(dialog, "titleWidget")->title()->text(), QStringLiteral("上传文档"));
    EXPECT_EQ(state->text(), QStringLiteral("上传中..."));
    EXPECT_EQ(bar->value(), 0);

    std::vector<int> shown;
    // A smaller value leaves the bar where it is: 35 after 40 keeps 40, and 59 after 60 keeps 60.
    // Late or repeated reports therefore cannot pull it back.
    for (int p : {40, 35, 60, 60, 59, 100}) {
        dialog.process(p);
        shown.push_back(bar->value());
    }
    EXPECT_EQ(shown, (std::vector<int>{40, 40, 60, 60, 60, 100}));

    DocUploadUI done;
    done.setFileItem(uploadRecord(L"x", 1));
    done.process(30);
    // finished() fills the bar by itself. It stands at 30 here, and no process(100) has come.
    done.finished();
    EXPECT_EQ(child<QLabel>(done, "uploadState")->text(), QStringLiteral("上传成功"));
    EXPECT_EQ(child<QProgressBar>(done, "progressBar")->value(), 100);
    done.show();
    EXPECT_TRUE(done.close()) << "a finished upload closes without a question";

    DocUploadUI refused;
    // The state given with the record counts from the beginning: with StartFailed the dialog
    // closes at once and asks nothing.
    refused.setFileItem(uploadRecord(L"x", 1, DocImpl::StartFailed));
    refused.show();
    EXPECT_TRUE(refused.close()) << "nothing to stop";
    EXPECT_EQ(shownBox(), nullptr);
}

TEST_F(Documents, AFailureShowsItsCodesTextAndTheAnswerCloses) {
    DocUploadUI dialog;
    dialog.setFileItem(uploadRecord(L"x", 1));
    dialog.show();
    dialog.process(20);
    // The state label changes inside the call, while the box needs a turn of the event loop.
    dialog.failed(8211);
    EXPECT_EQ(child<QLabel>(dialog, "uploadState")->text(), QStringLiteral("上传失败"));
    ASSERT_TRUE(spinUntil([] { return shownBox() != nullptr; }));
    EXPECT_EQ(MessageboxManage::instance()->entries().front().level, 4);
    // The dialog stays until the box has been answered, so the user can see which upload failed.
    // The bar keeps the 20 it had reached.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(takeBox(), KVErrorMessage::GetErrorMsg(8211));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(child<QProgressBar>(dialog, "progressBar")->value(), 20);
}

TEST_F(Documents, ClosingWhileUploadingAsksAndOnlyOkStopsTheUpload) {
    DocUploadUI dialog;
    dialog.setFileItem(uploadRecord(L"x", 1));
    dialog.show();
    // The dialog does not stop the transfer itself; it emits this signal, and whoever started the
    // upload acts on it.
    QSignalSpy cancelled(&dialog, &DocUploadUI::cancelUpload);

    // Each way of closing has to end in the same question. The window's own close, the title bar's
    // button and the Escape key reach the dialog by different paths, so one of them could slip
    // past the check.
    const struct {
        const char* how;
        std::function<void()> close;
    } ways[] = {
        {"close()", [&] { dialog.close(); }},
        {"title bar", [&] { child<KvTitleBar>(dialog, "titleWidget")->closeButton()->click(); }},
        {"Escape", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.close();
        EXPECT_TRUE(dialog.isVisible());
        // A second request while the question is open asks nothing more.
        dialog.close();
        ASSERT_TRUE(spinUntil([] { return shownBox() != nullptr; }));
        EXPECT_EQ(MessageboxManage::instance()->entries().size(), 1);
        // After Cancel the dialog must be able to ask again, which the next turn of the loop
        // relies on.
        EXPECT_EQ(takeBox(false), QStringLiteral("文件正在上传，确认取消上传吗？"));
        EXPECT_TRUE(dialog.isVisible()) << "Cancel goes on";
        EXPECT_EQ(cancelled.count(), 0);
    }
    dialog.close();
    EXPECT_EQ(takeBox(true), QStringLiteral("文件正在上传，确认取消上传吗？"));
    EXPECT_FALSE(dialog.isVisible());
    // One signal after three Cancels and one OK: neither the refused questions nor the second
    // request made while a question was open may add to it.
    EXPECT_EQ(cancelled.count(), 1);
}

TEST_F(Documents, ACompletionWhileTheQuestionIsOpenClosesAfterEitherAnswer) {
    // Both answers are tried, since a finished upload has nothing left to cancel and must close
    // either way.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        DocUploadUI dialog;
        dialog.setFileItem(uploadRecord(L"x", 1));
        dialog.show();
        dialog.close();
        ASSERT_TRUE(spinUntil([] { return shownBox() != nullptr; }));
        // What the main window does at the end of the upload.
        dialog.finished();
        dialog.close();
        EXPECT_TRUE(dialog.isVisible()) << "the question is still open";
        EXPECT_EQ(child<QLabel>(dialog, "uploadState")->text(), QStringLiteral("上传成功"));
        EXPECT_EQ(takeBox(ok), QStringLiteral("文件正在上传，确认取消上传吗？"));
        EXPECT_FALSE(dialog.isVisible());
    }
}

// The documents page of a main window whose service gets the reports.
class DocumentsPage : public Documents {
protected:
    // The base class sets the container first, because the window is built against it. The service
    // has to be handed over before init(), which wires the page to it.
    void SetUp() override {
        Documents::SetUp();
        window_ = std::make_unique<MainUi>();
        window_->setDocImpl(&docs_);
        window_->init();
        window_->show();
        QTest::mouseClick(child<KVPushButton>(*window_, "docBtn"), Qt::LeftButton);
    }
    void TearDown() override {
        // The window goes before the base class takes the container away, so nothing of it is left
        // that could still ask for one.
        window_.reset();
        Documents::TearDown();
    }
    DocListWidget* list() { return child<DocListWidget>(*window_, "MainUi_docListWidget"); }
    DocCell* cell(int row) { return qobject_cast<DocCell*>(list()->itemWidget(list()->item(row))); }
    QStringList names() {
        QStringList shown;
        for (int row = 0; row < list()->count(); ++row)
            shown << (cell(row) ? child<QLabel>(*cell(row), "DocCell_titleLabel")->text() : QString());
        return shown;
    }
    // Use this and not OnAddFile alone: without a turn of the event loop the list would still have
    // its old count.
    void report(const WFILELISTITEM& item) {
        docs_.OnAddFile(&item);
        // The rows come in queued calls.
        QCoreApplication::processEvents();
    }

    // Declared before the window and so destroyed after it, as the window holds a pointer to this
    // service.
    DocImpl docs_;
    std::unique_ptr<MainUi> window_;
};

TEST_F(DocumentsPage, RowsShowTheLibrarysTextsAsPlainTextAndDeleteAfterTheQuestion) {
    report(entry(1, L"", L"", 4, 0, 0));
    // Sixty wide letters are sure to exceed the label's width, so the title has to be shortened.
    const std::wstring longName(60, L'w');
    report(entry(2, L"<b>bold</b>", L"txt", 1, 1536, 1461747600));
    // This entry is 600 seconds older than the one before it and so becomes row 1.
    report(entry(3, longName, L"pdf", 1, 10, 1461747000));
    ASSERT_EQ(list()->count(), 2);
    EXPECT_EQ(names()[0], QStringLiteral("<b>bold</b>.txt"));
    auto* title = child<QLabel>(*cell(0), "DocCell_titleLabel");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // Tool tips can be read as rich text by Qt, so the test compares what the tip would show and
    // not the string that was set.
    EXPECT_EQ(uimaintest::shownToolTip(title->toolTip()), QStringLiteral("<b>bold</b>.txt"));
    EXPECT_EQ(child<QLabel>(*cell(0), "DocCell_memeryLabel")->text(), GuiCommon::formatSizeToStr(1536));
    // The label joins the date and the local time with one space. The expected text comes from the
    // same functions, which keeps the test independent of the machine's time zone.
    EXPECT_EQ(child<QLabel>(*cell(0), "DocCell_timeLabel")->text(),
              GuiCommon::formatDateFunc(1461747600) + QLatin1Char(' ') + GuiCommon::GMTToLocal(1461747600));
    EXPECT_FALSE(child<QLabel>(*cell(0), "DocCell_imageLabel")->pixmap(Qt::ReturnByValue).isNull());
    // The long name is cut to its width; its tip holds it whole.
    auto* cut = child<QLabel>(*cell(1), "DocCell_titleLabel");
    // The shortened text ends with the one-character ellipsis, U+2026, and must not be wider than
    // 190 pixels in the label's own font.
    EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
    EXPECT_LE(cut->fontMetrics().horizontalAdvance(cut->text()), 190);
    EXPECT_EQ(uimaintest::shownToolTip(cut->toolTip()),
              QString::fromStdWString(longName) + QStringLiteral(".pdf"));

    // The search filters the rows.
    QTest::keyClicks(child<QLineEdit>(*window_, "docSearch"), QStringLiteral("bold"));
    EXPECT_FALSE(list()->item(0)->isHidden());
    EXPECT_TRUE(list()->item(1)->isHidden());
    child<QLineEdit>(*window_, "docSearch")->clear();

    // Deleting asks; Cancel keeps the row, OK takes it out and asks the library.
    const auto deleteAction = [&](int row) -> QAction* {
        for (QAction* a : cell(row)->findChildren<QAction*>())
            if (a->text() == QStringLiteral("删除文档")) return a;
        return nullptr;
    };
    ASSERT_NE(deleteAction(1), nullptr);
    calls().clear();
    deleteAction(1)->trigger();
    EXPECT_EQ(takeBox(false), QStringLiteral("是否删除选中文件"));
    EXPECT_EQ(list()->count(), 2);
    EXPECT_EQ(calls(), std::vector<std::string>());
    deleteAction(1)->trigger();
    EXPECT_EQ(takeBox(true), QStringLiteral("是否删除选中文件"));
    EXPECT_EQ(calls(), (std::vector<std::string>{"DelRoomFile 3", "DeleteFile 3"}));
    // The row leaves the list through the event loop, after both calls have been made, hence the
    // wait.
    ASSERT_TRUE(spinUntil([&] { return list()->count() == 1; }));
    EXPECT_EQ(names(), QStringList{"<b>bold</b>.txt"});
}

TEST_F(DocumentsPage, TheUploadButtonRunsTheChosenFileUnderTheDialog) {
    // The folder of the last upload is kept in the user's settings. It is removed at the start and
    // again at the end, so that neither an earlier run nor this one leaves a folder behind.
    QSettings settings{QStringLiteral("Korvani"), QString()};
    settings.remove(QStringLiteral("korvani_uploadpath"));
    std::vector<QString> folders;
    QString next;
    // The chooser refers to local variables of this test, so changing `next` changes what it
    // returns. TearDown takes it out after the test.
    uimain::setFileChooser(
        [&](QWidget*, const QString& caption, const QString& folder, const QString& filter) {
            EXPECT_EQ(caption, QStringLiteral("选择上传文件"));
            EXPECT_TRUE(filter.startsWith(QStringLiteral("支持类型(*.txt *.doc"))) << filter.toStdString();
            folders.push_back(folder);
            return next;
        });
    std::filesystem::create_directories(dir_.file("one"));
    std::filesystem::create_directories(dir_.file("two"));
    const QString one = QString::fromStdString(dir_.file("one"));
    const QString two = QString::fromStdString(dir_.file("two"));
    auto* add = child<QPushButton>(*window_, "MainUi_docAdd");

    // Nothing chosen: nothing happens. Before any upload the chooser opens in the home folder.
    next.clear();
    // An empty path stands for a chooser that was cancelled.
    add->click();
    EXPECT_EQ(folders, std::vector<QString>{QString::fromStdString(platform::homeDir())});
    EXPECT_EQ(container_.manager.starts.size(), 0u);

    // The dialog runs modally: a script looks at it and ends it.
    struct Seen {
        QString name, state;
        int value = -1;
    } seen;
    // Call this before the click. The click blocks inside the modal dialog, so the step has to be
    // waiting in the event loop and runs there. `step` is captured by value, because this call
    // returns long before the timer fires.
    const auto whileShown = [&](std::function<void(DocUploadUI&)> step) {
        QTimer::singleShot(0, [&, step] {
            DocUploadUI* dialog = nullptr;
            spinUntil([&] {
                dialog = qobject_cast<DocUploadUI*>(QApplication::activeModalWidget());
                return dialog != nullptr;
            });
            // The ASSERT leaves just this timer callback; the test itself goes on after the click.
            ASSERT_NE(dialog, nullptr);
            seen.name = child<QLabel>(*dialog, "filename")->text();
            seen.state = child<QLabel>(*dialog, "uploadState")->text();
            step(*dialog);
        });
    };

    // A start the component refuses: "上传出错", and closing asks nothing.
    container_.manager.nextId = 0;
    // The folder is remembered although the start is refused, and it is stored without a trailing
    // slash.
    next = file("one/plan.txt");
    whileShown([](DocUploadUI& d) { d.close(); });
    add->click();
    EXPECT_EQ(seen.name, QStringLiteral("plan"));
    EXPECT_EQ(seen.state, QStringLiteral("上传出错"));
    EXPECT_EQ(settings.value(QStringLiteral("korvani_uploadpath")).toString(), one);

    // A started upload with progress and its end: the dialog closes by itself.
    container_.manager.nextId = 11;
    whileShown([&](DocUploadUI& d) {
        // 40 of 100 moves the bar to 40 at once, as the event is delivered inside tell(). The
        // completion that follows is what closes the dialog; the step does not close it itself.
        container_.manager.progress[11] = {100, 40};
        container_.manager.tell(kProgress);
        seen.value = child<QProgressBar>(d, "progressBar")->value();
        container_.manager.tell(kComplete);
    });
    add->click();
    EXPECT_EQ(folders.back(), one);
    EXPECT_EQ(seen.state, QStringLiteral("上传中..."));
    EXPECT_EQ(seen.value, 40);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(container_.manager.starts.back().path, next.toStdWString());

    // The same folder again leaves the setting; another folder replaces it.
    settings.setValue(QStringLiteral("korvani_uploadpath"), one + QStringLiteral("/"));
    whileShown([&](DocUploadUI&) { container_.manager.tell(kComplete); });
    add->click();
    EXPECT_EQ(folders.back(), one + QStringLiteral("/"));
    EXPECT_EQ(settings.value(QStringLiteral("korvani_uploadpath")).toString(), one)
        << "a differently written folder is written again";
    settings.sync();
    // Now the stored text equals the file's folder, and the value must be the same afterwards.
    whileShown([&](DocUploadUI&) { container_.manager.tell(kComplete); });
    add->click();
    EXPECT_EQ(settings.value(QStringLiteral("korvani_uploadpath")).toString(), one);

    next = file("two/b.txt");
    whileShown([&](DocUploadUI&) { container_.manager.tell(kComplete); });
    add->click();
    // The chooser opens in the old folder, since the new one is not known before a file has been
    // picked from it.
    EXPECT_EQ(folders.back(), one);
    EXPECT_EQ(settings.value(QStringLiteral("korvani_uploadpath")).toString(), two);

    // A refused file shows its reason and opens no dialog.
    next = file("two/big.bin", uintmax_t(1) << 32);
    // The number of starts is taken before the click, so an unchanged number shows that the
    // refusal came before the component was asked.
    const size_t started = container_.manager.starts.size();
    add->click();
    EXPECT_EQ(qobject_cast<DocUploadUI*>(QApplication::activeModalWidget()), nullptr);
    EXPECT_EQ(takeBox(), QStringLiteral("文件过大，无法上传"));
    EXPECT_EQ(container_.manager.starts.size(), started);
    settings.remove(QStringLiteral("korvani_uploadpath"));
}

TEST_F(Documents, IconsAreLookedUpOncePerExtensionAndNothingIsWritten) {
    // The cache is static and shared by the tests of this program, so icons found earlier would
    // hide lookups from the hook.
    DocCellIconProvider::extensionIcon.clear();
    std::vector<QString> lookups;
    DocCellIconProvider::setLookupHook([&](const QString& e) { lookups.push_back(e); });
    // The listing takes in hidden and system entries but does not go down into subfolders. It
    // compares names, not contents.
    const auto listing = [](const QString& folder) {
        QStringList all;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) all << it.next();
        all.sort();
        return all;
    };
    // A temporary folder of this test's own, which nothing else writes to meanwhile.
    std::filesystem::create_directories(dir_.file("tmp"));
    // The old value is kept to be put back at the end; a null QByteArray means the variable was
    // not set at all, which is different from an empty one.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", dir_.file("tmp").c_str());
    const QString appFolder = QCoreApplication::applicationDirPath();
    const QString tempFolder = QDir::tempPath();
    // If Qt did not follow the changed variable, the comparison of the temporary folder would
    // watch the wrong place and prove nothing.
    ASSERT_EQ(tempFolder, QString::fromStdString(dir_.file("tmp")));
    const QStringList appBefore = listing(appFolder);
    const QStringList tempBefore = listing(tempFolder);

    // Repeats should come from the cache. "PDF" counts as an extension of its own, and the empty
    // and path-like ones must give an icon without being used as part of a file name.
    for (const char* e : {"pdf", "pdf", "PDF", "../x", "a/b", "", "docx", "pdf"}) {
        SCOPED_TRACE(e);
        const QPixmap& icon = DocCellIconProvider::getPixmapByExtension(QString::fromLatin1(e));
        EXPECT_FALSE(icon.isNull());
        EXPECT_LE(icon.width(), 30);
        EXPECT_LE(icon.height(), 40);
    }
    // Eight requests lead to six lookups, in the order of their first appearance: the second and
    // third "pdf" are missing.
    EXPECT_EQ(lookups, (std::vector<QString>{"pdf", "PDF", "../x", "a/b", "", "docx"}));
    // The same address twice shows that the stored pixmap itself is returned and not a fresh copy.
    EXPECT_EQ(&DocCellIconProvider::getPixmapByExtension(QStringLiteral("pdf")),
              &DocCellIconProvider::getPixmapByExtension(QStringLiteral("pdf")));
    EXPECT_EQ(listing(appFolder), appBefore);
    EXPECT_EQ(listing(tempFolder), tempBefore);
    // These are the names that would appear if the extension were appended to "temp." in the
    // program's folder; for "../x" that gives "temp.../x".
    for (const char* name : {"temp.pdf", "temp.../x", "x"})
        EXPECT_FALSE(QFileInfo::exists(appFolder + QStringLiteral("/") + QLatin1String(name)));
    // The hook refers to the local `lookups` and must not outlive the test.
    DocCellIconProvider::setLookupHook({});
    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}

// The icon theme of a desktop for one test, found where a desktop platform looks (the
// offscreen platform searches only the resources); the icons looked up meanwhile are
// forgotten after.
class IconTheme {
public:
    // The old name and paths are saved in the initialiser list, before the body changes them. The
    // icon cache is emptied last, so that icons of the former theme are not taken for icons of
    // this one.
    explicit IconTheme(const QString& name)
        : oldName_(QIcon::themeName()), oldPaths_(QIcon::themeSearchPaths()) {
        QIcon::setThemeSearchPaths(oldPaths_ + QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(name);
        DocCellIconProvider::extensionIcon.clear();
    }
    // The cache is emptied here too, or a later test would get this theme's icons from it. Being a
    // destructor, it also runs when an ASSERT ends the test early.
    ~IconTheme() {
        QIcon::setThemeName(oldName_);
        QIcon::setThemeSearchPaths(oldPaths_);
        DocCellIconProvider::extensionIcon.clear();
    }
    // A folder of that name is enough for a yes; whether it holds the icons needed is left to the
    // checks of the test.
    static bool installed(const QString& name) {
        return QDir(QStringLiteral("/usr/share/icons/") + name).exists();
    }

private:
    QString oldName_;
    QStringList oldPaths_;
};

TEST_F(Documents, UnderAnIconThemeTheIconIsThatOfTheExtensionsFileType) {
    if (!IconTheme::installed(QStringLiteral("Adwaita")))
        GTEST_SKIP() << "adwaita-icon-theme is not installed";
    // The theme must be in force before the first image is loaded, both for the expected images
    // and for the provider.
    IconTheme theme(QStringLiteral("Adwaita"));
    // The expected image is taken in the same size limit and disabled mode as the provider's,
    // since the comparison goes pixel by pixel.
    const auto image = [](const char* themed) {
        return QIcon::fromTheme(QLatin1String(themed))
            .pixmap(QSize(30, 40), QIcon::Disabled, QIcon::Off)
            .toImage();
    };
    // "PNG" is cached apart from "png" but has to lead to the same file type.
    const struct {
        const char* extension;
        const char* icon;
    } rows[] = {{"xlsx", "x-office-spreadsheet"},
                {"pptx", "x-office-presentation"},
                {"png", "image-x-generic"},
                {"txt", "text-x-generic"},
                {"html", "text-html"},
                {"PNG", "image-x-generic"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.extension);
        // Two null images are equal, so a theme without this icon would otherwise let the
        // comparison pass.
        ASSERT_FALSE(image(r.icon).isNull());
        EXPECT_EQ(DocCellIconProvider::getPixmapByExtension(QLatin1String(r.extension)).toImage(),
                  image(r.icon));
    }
    // A provider that gave one general icon for each extension would be caught here.
    EXPECT_NE(DocCellIconProvider::getPixmapByExtension(QStringLiteral("xlsx")).toImage(),
              DocCellIconProvider::getPixmapByExtension(QStringLiteral("png")).toImage());
}

// The documents page with rows of several types, and the upload dialog at 40 %, grabbed to
// build/screenshots/ui/main/.
TEST_F(DocumentsPage, Screenshots) {
    // The application's style sheet draws the windows in English, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    // The theme is optional in this test: without it the pictures are still taken, with whatever
    // icons the platform has.
    std::unique_ptr<IconTheme> theme;
    if (IconTheme::installed(QStringLiteral("Adwaita")))
        theme = std::make_unique<IconTheme>(QStringLiteral("Adwaita"));
    report(entry(1, L"", L"", 4, 0, 0));
    const struct {
        const wchar_t* name;
        const wchar_t* extension;
        uint32_t size;
    } files[] = {{L"Quarterly report", L"pdf", 482133}, {L"Minutes 2016-04-27", L"docx", 20480},
                 {L"Budget", L"xlsx", 73211},           {L"Roadmap", L"pptx", 1843200},
                 {L"Floor plan", L"png", 912384},       {L"\u4f1a\u8bae\u7eaa\u8981", L"txt", 2048}};
    int64_t time = 1461747600;
    uint32_t id = 10;
    // Each entry is one hour older than the one before it. With the newest first, the rows stand
    // in the order of the array, the first of them at 1461747600 - 3600 = 1461744000.
    for (const auto& f : files) report(entry(id++, f.name, f.extension, 1, f.size, time -= 3600));
    ASSERT_EQ(list()->count(), 6);
    // The folder comes from the build as a macro and is created if it does not exist yet, since
    // save() does not create folders.
    const QString dir = QString::fromUtf8(KV_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(window_->grab().save(dir + QStringLiteral("/documents_icons.png")));
    // The check returns its findings as text, so an empty string means it found none, and a
    // failure prints what it found.
    EXPECT_EQ(kvtest::screenshotFaults(window_.get(), "documents_icons"), "");

    // This dialog stands alone, without a service or a transfer, so the bar can be held at 40 for
    // the picture.
    DocUploadUI dialog;
    dialog.setFileItem(uploadRecord(L"Quarterly report", 482133));
    dialog.show();
    dialog.process(40);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(dir + QStringLiteral("/upload_40.png")));
    EXPECT_EQ(kvtest::screenshotFaults(&dialog, "upload_40"), "");
    // The dialog leaves its uploading state here. Closing it while uploading would ask the
    // question and leave a box open, which TearDown reports as a failure.
    dialog.finished();
}

}  // namespace
