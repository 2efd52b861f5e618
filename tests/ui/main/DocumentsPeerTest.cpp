// The documents page inside a real application object whose document-library component logs in
// to service/servers/doc_server.py, which names service/servers/file_server.py for the uploads: the
// library's rows, the checks before an upload starts, a real upload and its copy on the server,
// a failure the server answers, a cancelled upload, a start without a library, and deleting.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AppRig.h"
#include "ServicesSupport.h"
#include "UiMainTestSupport.h"
#include "app/shell/KVErrorMessage.h"
#include "app/windows/WindowFactory.h"
#include "core/container/IConfDataContainer.h"
#include "core/container/IFileSvrMsgProcessor.h"
#include "file/filemanager/DocServerProcess.h"
#include "file/filemp/FileServerProcess.h"
#include "support/TestSupport.h"
#include "ui/main/DocCell.h"
#include "ui/main/DocImpl.h"
#include "ui/main/DocListWidget.h"
#include "ui/main/DocUploadUI.h"
#include "ui/main/MainUi.h"
#include "ui/main/UiMainShell.h"
#include "ui/main/UiMainWindows.h"
#include "uikit/KVPushButton.h"

using uimaintest::child;
using uimaintest::shownBox;
using uimaintest::spinUntil;
using uimaintest::takeBox;

namespace {

// Both scripts carry this user and check value: the file server's at its top level, the doc
// server's as its user and inside its file_server member. Change them here and both sides still
// agree.
constexpr uint32_t kUser = 1001;
constexpr uint32_t kCheck = 0x5EC0DE;
// The doc server's application number goes into the room's server info in start(). The file
// server's goes into the doc server's script next to the file server's link, so the client learns
// it from the library and not from the test.
constexpr uint16_t kDocApp = 0x0709;
constexpr uint16_t kFileApp = 0x0701;
// The room number under which the client's own library is logged in to.
constexpr uint32_t kLibraryRoom = 99999999;

// Small numbers stand for ids: guidText(1) is "{00000001-0000-0000-0000-00000000005a}" and
// guidText(100) starts with "{00000064". The hexadecimal digits are lower case, so an id taken
// from a request goes through lower() before it is compared.
std::string guidText(uint32_t n) {
    char t[64];
    std::snprintf(t, sizeof t, "{%08x-0000-0000-0000-00000000005a}", n);
    return t;
}

// The cast matters because std::tolower is undefined for a negative value other than EOF, which a
// plain char above 0x7F can be.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A library entry of the doc server's script.
std::string docEntry(uint32_t id, const std::string& name, const std::string& extension, int type,
                     const std::string& created, uint32_t parent = 1) {
    // The text is put together without escaping, so names and dates must hold no quotes or
    // backslashes. Type 4 is the root folder and gets the id numbered 0 as its parent; other types
    // hang under `parent`, by default the root with id 1. The size is 1000 + id, so entries with
    // different ids differ in size: entry 2 has 1002 bytes.
    std::ostringstream s;
    s << "{\"Guid\": \"" << guidText(id) << "\", \"GuidParent\": \""
      << (type == 4 ? guidText(0) : guidText(parent)) << "\", \"FileDisplayName\": \"" << name
      << "\", \"FileName\": \"" << name << "\", \"FileExName\": \"" << extension
      << "\", \"FileSize\": " << 1000 + id << ", \"FileType\": " << type << ", \"FileCreateTime\": \""
      << created << "\"}";
    return s.str();
}

// A field missing from the request reads as "(absent)", which keeps it apart from a field that was
// sent empty. The "f_" prefix of the wire names is added here, so the tests give the bare name.
std::string requestField(const std::string& line, const std::string& name) {
    if (line.find("\"f_" + name + "\":") == std::string::npos) return "(absent)";
    return kvtest::jsonField(line, "f_" + name);
}

class DocumentsPeer : public ::testing::Test {
protected:
    // The logs and the servers' records are printed first, while the objects that hold them still
    // exist. The clean-up below runs after a passed test as well.
    void TearDown() override {
        if (HasFailure() && rig_) {
            std::cerr << "client log:\n" << rig_->clientLog();
            std::cerr << "framework log:\n" << rig_->frameworkLog();
            if (doc_)
                std::cerr << "doc server:\n"
                          << doc_->output() << "\n8702 requests: " << doc_->Requests(8702).size();
            for (const std::string& line : doc_->Requests(8702)) std::cerr << line << "\n";
            if (files_) {
                std::cerr << "file server:\n" << files_->output();
                for (const char* e : {"open", "sendlogin", "sendreq", "sendstart", "bad", "closed", "ended"})
                    std::cerr << e << ": " << files_->Events(e).size() << "\n";
            }
        }
        // The chooser set by upload() stays in place for the whole process, so it is taken out
        // before the next test.
        uimain::setFileChooser({});
        // The text of a box left open is printed before the loop below answers it, since it often
        // tells why the test failed.
        if (HasFailure() && shownBox())
            std::cerr << "box: " << uimaintest::shownBoxText().toStdString() << "\n";
        while (shownBox()) uimaintest::answerBox();
        // Toasts are waited out while the application object is still there and the event loop can
        // still run their timers.
        EXPECT_TRUE(spinUntil([] { return uimaintest::toasts().isEmpty(); }));
        // The application goes first and the two servers after it, the reverse of start(), so that
        // whatever the client sends while it closes down still finds its peers.
        if (rig_) rig_->destroy();
        rig_.reset();
        doc_.reset();
        files_.reset();
    }

    // The two servers with the scripts' extra members (each "" or ", ..." pieces), the
    // application with the real main window on its documents page and, when asked, the
    // library logged in.
    void start(const std::string& docExtra, const std::string& fileExtra = "", bool login = true) {
        // The file server must be up first, because the doc server's script contains its link. An
        // ASSERT in here returns from start() and not from the test, which is why callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        std::ostringstream fileScript;
        fileScript << "{\"user\": " << kUser << ", \"check\": " << kCheck << fileExtra << "}";
        files_ = std::make_unique<filetest::FileServerProcess>(fileScript.str());
        ASSERT_FALSE(files_->link().empty()) << files_->output();
        std::ostringstream docScript;
        docScript << "{\"user_id\": " << kUser << ", \"file_server\": {\"app\": " << kFileApp
                  << ", \"link\": \"" << files_->link() << "\", \"check\": " << kCheck << "}" << docExtra
                  << "}";
        doc_ = std::make_unique<fmtest::DocServerProcess>(docScript.str());
        ASSERT_FALSE(doc_->link().empty()) << doc_->output();

        // The window table is filled and its main window entry replaced before rig_->start(), so
        // the window built during the start is the one whose pointer main_ keeps.
        rig_ = std::make_unique<apptest::AppRig>();
        WindowFactory& table = rig_->windows;
        uimain::fillWindowFactory(table);
        // The table's own main window, with the services the table made.
        table.mainUi = [this, make = table.mainUi] {
            // The capture copied the table's own maker before the assignment replaced it, so
            // make() builds the real window and does not call this lambda again. The pointer is
            // handed on and main_ merely borrows it.
            IMainUi* made = make();
            main_ = static_cast<MainUi*>(made);
            return made;
        };
        ASSERT_TRUE(rig_->start());
        ASSERT_NE(main_, nullptr);
        main_->show();
        // The tests work on the documents page, so it is opened the way a user does it, with a
        // click on its button.
        QTest::mouseClick(child<KVPushButton>(*main_, "docBtn"), Qt::LeftButton);
        docs_ = DocImplPrivate::qInstance;
        ASSERT_NE(docs_, nullptr);
        // Without a login the library component is neither initialised nor given an address, which
        // is the state the test of a failing start needs.
        if (!login) return;
        IConfDataContainer* container = rig_->app().getContainer();
        RoomSrvInfo* servers = container->GetRoomSrvInfo();
        ASSERT_NE(servers, nullptr);
        // The address and application number have to be in the server info before the component is
        // initialised and logged in, since the container is given nothing else but the room
        // number.
        servers->FileSrvAddrLink = doc_->link();
        servers->FileSrvAppID = kDocApp;
        ASSERT_TRUE(container->InitFileManagerComponent());
        ASSERT_TRUE(container->LoginFileServer(kLibraryRoom));
        // A true result of LoginFileServer is not yet a login: the doc server's answer arrives
        // through the event loop, so the loop is run until the processor reports it.
        ASSERT_TRUE(spinUntil([&] { return container->GetFileSvrMsgProcessor()->IsFileSvrLogined(); }))
            << doc_->output();
    }

    DocListWidget* list() { return child<DocListWidget>(*main_, "MainUi_docListWidget"); }
    // The result is null when a row has no DocCell as its widget; names() then shows "(no row)" in
    // that place instead of crashing.
    DocCell* cell(int row) { return qobject_cast<DocCell*>(list()->itemWidget(list()->item(row))); }
    QStringList names() {
        QStringList shown;
        for (int row = 0; row < list()->count(); ++row)
            shown << (cell(row) ? cell(row)->findChild<QLabel*>(QStringLiteral("DocCell_titleLabel"))->text()
                                : QStringLiteral("(no row)"));
        return shown;
    }
    ::testing::AssertionResult waitRows(int n) {
        // The wait ends as soon as the count equals n, so it does not prove that no further row
        // follows. On a timeout of 30 seconds the message gives the count that was reached.
        if (spinUntil([&] { return list()->count() == n; }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << list()->count() << " rows, not " << n;
    }
    // The bytes follow from their position: byte 0 is 0, byte 1 is 131 and byte 7 is (917 + 1) &
    // 0xFF = 150. The pattern comes round after 7 * 256 = 1792 bytes, of which 4096 is no
    // multiple, so neighbouring 4 KiB blocks differ and a swapped or repeated one changes the
    // digest.
    QString file(const std::string& name, uintmax_t size) {
        const std::string path = dir_.file(name);
        std::ofstream out(path, std::ios::binary);
        for (uintmax_t i = 0; i < size; ++i) out.put(char((i * 131 + i / 7) & 0xFF));
        return QString::fromStdString(path);
    }

    // What one run of the upload dialog showed.
    struct Run {
        // Stays false when a box came up in place of the dialog or when the click returned at
        // once.
        bool shown = false;
        // False also when the run had to hide the dialog after its 60 seconds, so a dialog that
        // hangs fails the test without blocking it.
        bool closedByItself = false;
        QString name, firstState, lastState;
        // The first element is the bar's value when the dialog was first seen; each change after
        // that adds one.
        std::vector<int> bar;
    };
    // Clicks the upload button with `path` chosen. `during` runs once the dialog is shown; the
    // run waits (bounded) for the dialog to close, hiding it when it does not.
    Run upload(const QString& path, const std::function<void(DocUploadUI&)>& during = {}) {
        // The path is captured by value, because the chooser stays set after this call has
        // returned.
        uimain::setFileChooser(
            [path](QWidget*, const QString&, const QString&, const QString&) { return path; });
        Run run;
        // A refused file shows a box and no dialog, and the click returns before this runs: the
        // flag keeps it from touching `run` after the return.
        auto clicked = std::make_shared<bool>(false);
        // A timer, not a zero-delay call: this body spins the loop for up to a minute, and a
        // body run from the posted-event queue holds back calls that other threads post to the
        // main thread meanwhile (the library's answers), so the upload would never go on.
        QTimer::singleShot(1, [&run, during, clicked] {
            if (*clicked) return;
            DocUploadUI* dialog = nullptr;
            // Either a dialog or a box ends this wait. With a box alone the body returns and
            // leaves run.shown false, and the box stays open for the test to read.
            if (!spinUntil([&] {
                    dialog = qobject_cast<DocUploadUI*>(QApplication::activeModalWidget());
                    return dialog != nullptr || shownBox() != nullptr;
                }) ||
                !dialog)
                return;
            run.shown = true;
            run.name = child<QLabel>(*dialog, "filename")->text();
            run.firstState = child<QLabel>(*dialog, "uploadState")->text();
            auto* bar = child<QProgressBar>(*dialog, "progressBar");
            run.bar.push_back(bar->value());
            // Capturing `run` by reference holds because the dialog is modal: the click below does
            // not return before the dialog has closed, and `run` lives until after the click.
            QObject::connect(bar, &QProgressBar::valueChanged, [&run](int v) { run.bar.push_back(v); });
            auto* state = child<QLabel>(*dialog, "uploadState");
            // The dialog can be destroyed while the loop spins below; the guarded pointer turns
            // null then, and the wait counts that as closed.
            QPointer<DocUploadUI> alive(dialog);
            // The last state is read at the moment of closing, as the label may be gone with the
            // dialog afterwards. QDialog does not emit finished for a plain hide(), so a run that
            // had to be ended by force leaves lastState empty.
            QObject::connect(dialog, &QDialog::finished, [&run, state] { run.lastState = state->text(); });
            if (during) during(*dialog);
            run.closedByItself =
                spinUntil([&] { return !alive || !alive->isVisible(); }, std::chrono::seconds(60));
            // Hiding a modal dialog ends its inner event loop, which lets the click return.
            if (alive && alive->isVisible()) alive->hide();
        });
        // The timer above has to be set before this call, since the click blocks for as long as
        // the dialog is shown.
        child<QPushButton>(*main_, "MainUi_docAdd")->click();
        *clicked = true;
        return run;
    }
    // The library's entries named in 8703 requests.
    size_t added() const { return doc_->Requests(8703).size(); }

    // Declared first and so destroyed last: the files the transfers read stay in place until the
    // members below are gone.
    kvtest::TempDir dir_;
    std::unique_ptr<filetest::FileServerProcess> files_;
    std::unique_ptr<fmtest::DocServerProcess> doc_;
    std::unique_ptr<apptest::AppRig> rig_;
    // Both pointers are borrowed from the application and dangle once TearDown has destroyed it.
    MainUi* main_ = nullptr;
    DocImpl* docs_ = nullptr;
};

TEST_F(DocumentsPeer, TheLibraryGivesRowsNewestFirstAndAnUploadGoesUnderItsRoot) {
    ASSERT_NO_FATAL_FAILURE(start(", \"files\": [" + docEntry(1, "", "", 4, "2016-04-27 11:00:00") + ", " +
                                  docEntry(2, "a", "pdf", 1, "2016-04-27 09:00:00") + ", " +
                                  docEntry(3, "b", "docx", 1, "2016-04-27 10:00:00") + ", " +
                                  docEntry(4, "c", "txt", 1, "2016-04-27 10:00:00") + ", " +
                                  docEntry(5, "noext", "", 1, "2016-04-27 08:00:00") + "]"));
    ASSERT_TRUE(waitRows(4));
    // Two entries share 10:00:00 and keep the order in which the library listed them. The root
    // folder gets no row, and an entry without an extension still shows the dot.
    EXPECT_EQ(names(), (QStringList{"b.docx", "c.txt", "a.pdf", "noext."}));

    std::vector<std::string> told;
    // Only the value 100 is recorded, since the steps before it depend on timing. The comparison
    // below therefore demands one finish followed by one full bar: a 100 reported ahead of the
    // finish would fail it.
    QObject::connect(docs_, &DocImpl::onFinish, [&] { told.push_back("finish"); });
    QObject::connect(docs_, &DocImpl::onProcess, [&](int p) {
        if (p == 100) told.push_back("100");
    });
    // 3 << 20 is 3145728 bytes, large enough to be more than a single small message.
    const QString source = file("report.pdf", 3 << 20);
    const Run run = upload(source);
    ASSERT_TRUE(run.shown);
    EXPECT_TRUE(run.closedByItself);
    EXPECT_EQ(run.name, QStringLiteral("report"));
    EXPECT_EQ(run.firstState, QStringLiteral("上传中..."));
    EXPECT_EQ(run.lastState, QStringLiteral("上传成功"));
    ASSERT_FALSE(run.bar.empty());
    EXPECT_EQ(run.bar.back(), 100);
    for (size_t i = 1; i < run.bar.size(); ++i) EXPECT_GE(run.bar[i], run.bar[i - 1]) << i;
    EXPECT_EQ(told, (std::vector<std::string>{"finish", "100"}));

    // The library registered it under the root and reported it: a new row on top.
    const auto requests = doc_->Requests(8703);
    ASSERT_EQ(requests.size(), 1u);
    // The parent is the root entry 1 that the library listed, not a value the test handed to the
    // client.
    EXPECT_EQ(lower(requestField(requests[0], "GuidParent")), guidText(1));
    EXPECT_EQ(requestField(requests[0], "FileName"), "report");
    EXPECT_EQ(requestField(requests[0], "FileExName"), "pdf");
    EXPECT_EQ(requestField(requests[0], "FileSize"), std::to_string(3 << 20));
    ASSERT_TRUE(waitRows(5));
    EXPECT_EQ(names().front(), QStringLiteral("report.pdf"));

    const auto stored = files_->Events("stored");
    ASSERT_EQ(stored.size(), 1u);
    // Comparing digests checks the whole content of the server's copy. The check for an empty
    // digest comes first, because two failed computations would otherwise be equal.
    const std::string digest = filetest::Sha256Sum(source.toStdString());
    ASSERT_FALSE(digest.empty()) << "sha256sum";
    EXPECT_EQ(filetest::Sha256Sum(kvtest::jsonField(stored[0], "path")), digest);
}

TEST_F(DocumentsPeer, AFileIsCheckedBeforeItsStartAndTheLibraryHoldsTwoHundredDocuments) {
    // The root and 199 documents: the room's file list holds 200 entries.
    std::string entries = docEntry(1, "", "", 4, "2016-04-27 11:00:00");
    // The ids run from 100 to 298 and so do not meet the root's id 1.
    for (uint32_t i = 0; i < 199; ++i)
        entries += ", " + docEntry(100 + i, "d" + std::to_string(i), "txt", 1, "2016-04-27 09:00:00");
    ASSERT_NO_FATAL_FAILURE(start(", \"files\": [" + entries + "]"));
    ASSERT_TRUE(waitRows(199));
    // A request 8702 at the doc server or a login at the file server would each show that an
    // upload had begun, so both records must be empty.
    const auto nothingSent = [&] {
        return doc_->Requests(8702).empty() && files_->Events("sendlogin").empty();
    };

    // Refused names and sizes: a box, no dialog, nothing sent.
    const std::string sparse = dir_.file("huge.bin");
    // The file is created empty and then given its length by `truncate`, so no 5 GiB are written.
    // The size is checked afterwards, as a shorter file would make the refusal below meaningless.
    std::ofstream(sparse).close();
    const std::string truncate = kvtest::findProgram("truncate");
    ASSERT_FALSE(truncate.empty());
    {
        kvtest::PeerProcess resize({truncate, "-s", "5G", sparse}, dir_.file("truncate.out"));
        ASSERT_TRUE(resize.waitExit(std::chrono::seconds(30)));
        ASSERT_EQ(resize.status(), 0);
    }
    ASSERT_EQ(std::filesystem::file_size(sparse), uintmax_t(5) << 30);
    // The first two names lie just past the limit and the two accepted ones further down just
    // within it: 64 against 63 Latin letters, 43 against 42 CJK characters. The limit is thus no
    // plain count of characters.
    const struct {
        QString path;
        QString box;
    } refused[] = {
        {file(std::string(64, 'n') + ".txt", 10), QStringLiteral("文件名过长，请修改文件名")},
        {file(QString(43, QChar(0x6587)).toStdString() + ".txt", 10),
         QStringLiteral("文件名过长，请修改文件名")},
        {QString::fromStdString(sparse), QStringLiteral("文件过大，无法上传")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path.toStdString());
        const Run run = upload(r.path);
        EXPECT_FALSE(run.shown);
        EXPECT_EQ(takeBox(), r.box);
        EXPECT_TRUE(nothingSent());
    }
    // Called directly, the check fills the record without starting anything, so the accepted names
    // cost no upload.
    UploadFileItem item;
    EXPECT_TRUE(docs_->parseUploadFile(file(std::string(63, 'n') + ".txt", 10), &item));
    EXPECT_TRUE(docs_->parseUploadFile(file(QString(42, QChar(0x6587)).toStdString() + ".txt", 10), &item));

    // 200 and then 201 entries take an upload; 202 refuse.
    const Run first = upload(file("a.b.c.txt", 5000));
    ASSERT_TRUE(first.closedByItself);
    ASSERT_EQ(added(), 1u);
    EXPECT_EQ(requestField(doc_->Requests(8703)[0], "FileName"), "a.b.c");
    EXPECT_EQ(requestField(doc_->Requests(8703)[0], "FileExName"), "txt");
    ASSERT_TRUE(waitRows(200));
    EXPECT_EQ(names().front(), QStringLiteral("a.b.c.txt"));
    const Run second = upload(file("second.txt", 5000));
    ASSERT_TRUE(second.closedByItself);
    ASSERT_TRUE(waitRows(201));
    // Counted before the third attempt, so that an unchanged number proves the refusal came before
    // any request.
    const size_t starts = doc_->Requests(8702).size();
    const Run third = upload(file("third.txt", 5000));
    EXPECT_FALSE(third.shown);
    EXPECT_EQ(takeBox(), QStringLiteral("您最多只能上传200个文档"));
    EXPECT_EQ(doc_->Requests(8702).size(), starts);
    EXPECT_EQ(added(), 2u);
}

TEST_F(DocumentsPeer, AFailureTheServerAnswersShowsItsCodeAndTheAnswerClosesTheDialog) {
    // The extra member of the file server's script makes it answer the send request with a
    // failure; the doc server behaves as usual.
    ASSERT_NO_FATAL_FAILURE(start(", \"files\": [" + docEntry(1, "", "", 4, "2016-04-27 11:00:00") + "]",
                                  ", \"send_rep_result\": 4103"));
    std::vector<unsigned> codes;
    QObject::connect(docs_, &DocImpl::onFail, [&](unsigned c) { codes.push_back(c); });
    QString state, box;
    // The state has to be read before takeBox(), because answering the box closes the dialog.
    const Run run = upload(file("plan.txt", 20000), [&](DocUploadUI& dialog) {
        if (!spinUntil([] { return shownBox() != nullptr; }, std::chrono::seconds(30))) return;
        state = child<QLabel>(dialog, "uploadState")->text();
        box = takeBox();
    });
    ASSERT_TRUE(run.shown);
    EXPECT_TRUE(run.closedByItself) << "the box's answer closes it";
    ASSERT_EQ(codes.size(), 1u);
    // The code need not equal the number in the script. It must be non-zero, and the box must show
    // the text that belongs to that same code.
    EXPECT_NE(codes[0], 0u);
    EXPECT_EQ(state, QStringLiteral("上传失败"));
    EXPECT_EQ(box, KVErrorMessage::GetErrorMsg(codes[0]));
    EXPECT_EQ(added(), 0u);
}

TEST_F(DocumentsPeer, ClosingDuringTheUploadAsksAndOkStopsTheTransfer) {
    // With the start held back by the server the transfer stays open for as long as the test
    // needs, so the questions cannot race with a completion.
    ASSERT_NO_FATAL_FAILURE(start(", \"files\": [" + docEntry(1, "", "", 4, "2016-04-27 11:00:00") + "]",
                                  ", \"hold_send_start\": true"));
    std::vector<std::string> seen;
    const Run run = upload(file("plan.txt", 20000), [&](DocUploadUI& dialog) {
        if (!spinUntil([&] { return !files_->Events("sendstart").empty(); }, std::chrono::seconds(30)))
            return;
        // close() does no more than ask here. The first answer is Cancel, and the pause after it
        // gives a transfer stopped by mistake time to show up on the server.
        dialog.close();
        seen.push_back(takeBox(false).toStdString());
        uimaintest::settle(200);
        seen.push_back(dialog.isVisible() ? "still shown" : "closed");
        seen.push_back(files_->Events("ended").empty() ? "transfer on" : "transfer ended");
        dialog.close();
        seen.push_back(takeBox(true).toStdString());
    });
    ASSERT_TRUE(run.shown);
    EXPECT_TRUE(run.closedByItself);
    EXPECT_EQ(seen, (std::vector<std::string>{"文件正在上传，确认取消上传吗？", "still shown", "transfer on",
                                              "文件正在上传，确认取消上传吗？"}));
    // The server sees the client end the transfer's sessions.
    EXPECT_TRUE(spinUntil([&] { return !files_->Events("ended").empty(); }, std::chrono::seconds(30)));
    // Nothing was stored and nothing registered: the library gets its 8703 entry after a finished
    // transfer, not at the start.
    EXPECT_TRUE(files_->Events("stored").empty());
    EXPECT_EQ(added(), 0u);
}

TEST_F(DocumentsPeer, WithoutALibraryTheStartFailsAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(start("", "", false));
    // The dialog is shown although the start failed, and its first state already says so. Closing
    // it inside the callback is what lets the click return.
    const Run run = upload(file("plan.txt", 100), [](DocUploadUI& dialog) { dialog.close(); });
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(run.firstState, QStringLiteral("上传出错"));
    EXPECT_TRUE(run.closedByItself) << "nothing to stop: closing asks nothing";
    EXPECT_EQ(shownBox(), nullptr);
}

TEST_F(DocumentsPeer, DeletingAsksAndOkRemovesTheDocumentFromTheLibrary) {
    ASSERT_NO_FATAL_FAILURE(start(", \"files\": [" + docEntry(1, "", "", 4, "2016-04-27 11:00:00") + ", " +
                                  docEntry(2, "a", "pdf", 1, "2016-04-27 09:00:00") + ", " +
                                  docEntry(3, "b", "txt", 1, "2016-04-27 10:00:00") + "]"));
    ASSERT_TRUE(waitRows(2));
    ASSERT_EQ(names(), (QStringList{"b.txt", "a.pdf"}));
    // The action is found by its text among the row's children. A null result is checked once
    // before the pointer is used.
    const auto deleteEntry = [&](int row) -> QAction* {
        for (QAction* a : cell(row)->findChildren<QAction*>())
            if (a->text() == QStringLiteral("删除文档")) return a;
        return nullptr;
    };
    ASSERT_NE(deleteEntry(1), nullptr);
    deleteEntry(1)->trigger();
    EXPECT_EQ(takeBox(false), QStringLiteral("是否删除选中文件"));
    // The pause gives a delete request sent in spite of Cancel time to reach the server; without
    // it the empty record would prove little.
    uimaintest::settle(300);
    EXPECT_EQ(names(), (QStringList{"b.txt", "a.pdf"}));
    EXPECT_TRUE(doc_->Requests(8705).empty());

    // The room's file list also holds the root, so the test compares it with its earlier size and
    // not with the number of rows.
    const size_t listed = rig_->app().getContainer()->GetRoomFileList().size();
    deleteEntry(1)->trigger();
    EXPECT_EQ(takeBox(true), QStringLiteral("是否删除选中文件"));
    ASSERT_TRUE(waitRows(1));
    EXPECT_EQ(names(), QStringList{"b.txt"});
    // The row goes away on the client's side, while the request reaches the server in its own time
    // and needs a wait of its own. Row 1 is a.pdf, so the id expected is 2.
    ASSERT_TRUE(spinUntil([&] { return !doc_->Requests(8705).empty(); }));
    EXPECT_EQ(lower(requestField(doc_->Requests(8705)[0], "Guid")), guidText(2));
    EXPECT_EQ(rig_->app().getContainer()->GetRoomFileList().size(), listed - 1);
}

}  // namespace
