// The catalogue check (scripts/check_catalogue.py) over copies of src/ and of the English
// catalogue: the untouched copies pass; a catalogue with one entry taken away, emptied, left
// unfinished or moved to another context, and a tree with a new or changed text, fail and name
// the entry.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// What one run of the check left behind. The exit code starts at -1, a value no test expects, so a
// run that did not end normally cannot pass for a clean result or a reported fault.
struct CheckRun {
    int exitCode = -1;
    std::string output;
};

// Returns the whole file. One that cannot be opened gives an empty string instead of an error, so
// callers that depend on the content must test for it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The span of the <message> of `source` inside the <context> named `context`; npos when the
// catalogue has none.
std::pair<size_t, size_t> MessageSpan(const std::string& ts, const std::string& context,
                                      const std::string& source) {
    // Matching the tags along with the name keeps a context whose name merely contains this one
    // from being found. `source` must likewise be spelled as in the file, markup included.
    const size_t head = ts.find("<name>" + context + "</name>");
    if (head == std::string::npos) return {std::string::npos, 0};
    const size_t end = ts.find("</context>", head);
    const size_t at = ts.find("<source>" + source + "</source>", head);
    // The search for the source runs on to the end of the file, so a hit past `end` belongs to a
    // later context and counts as not found.
    if (at == std::string::npos || at > end) return {std::string::npos, 0};
    // The span starts at the indentation and ends after the line break that follows the closing
    // tag. Cutting it out therefore removes whole lines, and the piece can be put back before any
    // `</context>`.
    const size_t open = ts.rfind("    <message>", at);
    const std::string close = "</message>\n";
    const size_t last = ts.find(close, at) + close.size();
    return {open, last - open};
}

// Gives each test its own copy of the tree on disk and the catalogue as a string in memory. A test
// alters either one first, then calls Check(), which writes the string out and runs the script
// over both.
class CatalogueCheck : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(kvtest::sourceDir() + "/src", src_, fs::copy_options::recursive);
        catalogue_ = ReadFile(kvtest::sourceDir() + "/resources/translations/korvani_en.ts");
        // An unreadable catalogue would also arrive here as an empty string; the fatal failure
        // keeps the test body from running on it.
        ASSERT_FALSE(catalogue_.empty());
    }

    CheckRun Check() {
        const std::string ts = dir_.file("korvani_en.ts");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the script opens it.
        std::ofstream(ts) << catalogue_;
        const std::string out = dir_.file("output.txt");
        kvtest::PeerProcess check({"/usr/bin/python3", kvtest::sourceDir() + "/scripts/check_catalogue.py",
                                   "--lupdate", KV_LUPDATE, "--src", src_, "--ts", ts},
                                  out);
        // A non-fatal expectation, so that after a time-out the process is still stopped and its
        // output still read for the failure message.
        EXPECT_TRUE(kvtest::waitFor([&] { return !check.running(); }, std::chrono::seconds(60)));
        const int status = check.stop();
        CheckRun r;
        // WEXITSTATUS means something only after a normal exit; a process ended by a signal is
        // reported as -1.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.output = ReadFile(out);
        return r;
    }

    kvtest::TempDir dir_;
    // Initialised from `dir_`, so it must stay declared after it: members are initialised in order
    // of declaration.
    std::string src_ = dir_.file("src");
    std::string catalogue_;
};

TEST_F(CatalogueCheck, TheTreeAndItsCatalogueAgree) {
    const CheckRun r = Check();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The leading space makes the count exact: without it "10 missing" would match as well.
    EXPECT_NE(r.output.find(" 0 missing, 0 unused"), std::string::npos) << r.output;
}

struct Fault {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // Changes the catalogue or the copy of the tree.
    std::function<void(std::string& catalogue, const std::string& src)> apply;
    // Lines the check must print, and its count of missing and unused entries.
    std::vector<std::string> said;
    std::string counts;
};

void Remove(std::string& ts, const std::string& context, const std::string& source) {
    const auto span = MessageSpan(ts, context, source);
    ASSERT_NE(span.first, std::string::npos) << context << " " << source;
    ts.erase(span.first, span.second);
}

// Replaces the first `from` inside one entry and leaves equal text in other entries alone.
void Edit(std::string& ts, const std::string& context, const std::string& source, const std::string& from,
          const std::string& to) {
    const auto span = MessageSpan(ts, context, source);
    ASSERT_NE(span.first, std::string::npos) << context << " " << source;
    const size_t at = ts.find(from, span.first);
    // Also catches a `from` that is nowhere in the file, since npos is larger than any end of a
    // span.
    ASSERT_LT(at, span.first + span.second) << from;
    ts.replace(at, from.size(), to);
}

// Adds a line to a source file of the copy after the first line that holds `after`.
void Insert(const std::string& file, const std::string& after, const std::string& line) {
    std::string text = ReadFile(file);
    const size_t at = text.find(after);
    ASSERT_NE(at, std::string::npos) << file << ": " << after;
    text.insert(text.find('\n', at) + 1, line + "\n");
    std::ofstream(file) << text;
}

// CatalogueCheck already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CatalogueFault : public CatalogueCheck, public ::testing::WithParamInterface<Fault> {};

TEST_P(CatalogueFault, IsReported) {
    const Fault& f = GetParam();
    // A failed ASSERT in a helper returns only from that helper. This wrapper ends the test too,
    // before the check runs on unaltered input.
    ASSERT_NO_FATAL_FAILURE(f.apply(catalogue_, src_));
    const CheckRun r = Check();
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // The added line break requires the message to end its line, so extra text after the expected
    // words fails.
    for (const std::string& line : f.said)
        EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << r.output;
    // The counts show that the fault caused no reports beyond the expected ones.
    EXPECT_NE(r.output.find(f.counts), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CatalogueFault,
    ::testing::Values(
        Fault{"EntryRemoved",
              [](std::string& ts, const std::string&) { Remove(ts, "MeetingUI", "会议 ID:"); },
              {"missing: MeetingUI: \"会议 ID:\""},
              " 1 missing, 0 unused"},
        // A text that spans lines is named with its line ends written out.
        Fault{"EntryWithLineEndsRemoved",
              [](std::string& ts, const std::string&) {
                  // The source is given as the catalogue stores it, with each carriage return as a
                  // byte element and each line feed as a real line break.
                  Remove(ts, "InviteUI",
                         "%1%2<byte value=\"xd\"/>\n%3%4<byte value=\"xd\"/>\n%5%6<byte value=\"xd\"/>\n"
                         "%7%8<byte value=\"xd\"/>\n");
              },
              {"missing: InviteUI: \"%1%2\\r\\n%3%4\\r\\n%5%6\\r\\n%7%8\\r\\n\""},
              " 1 missing, 0 unused"},
        Fault{"TranslationEmptied",
              [](std::string& ts, const std::string&) {
                  Edit(
                      ts, "T5::T5BizService", "设置Varlo服务信息失败",
                      "<translation>Meeting-room devices (Varlo) cannot be used: no address is set for their "
                      "service.</translation>",
                      "<translation></translation>");
              },
              {"missing: T5::T5BizService: \"设置Varlo服务信息失败\""},
              " 1 missing, 0 unused"},
        Fault{"TranslationUnfinished",
              [](std::string& ts, const std::string&) {
                  // Only the opening tag changes; the translated text stays, and the entry must
                  // still be reported as missing.
                  Edit(ts, "MessageBox", "是", "<translation>", "<translation type=\"unfinished\">");
              },
              {"missing: MessageBox: \"是\""},
              " 1 missing, 0 unused"},
        // The entry is under another class's name: the window's text has none, and the entry
        // is found nowhere.
        Fault{"EntryInAnotherContext",
              [](std::string& ts, const std::string&) {
                  const auto span = MessageSpan(ts, "ImTblDevice", "重新登录");
                  ASSERT_NE(span.first, std::string::npos);
                  const std::string message = ts.substr(span.first, span.second);
                  ts.erase(span.first, span.second);
                  // Looked up after the erase, which shifts every offset behind the removed entry.
                  const size_t end = ts.find("</context>", ts.find("<name>MeetingUI</name>"));
                  ts.insert(end, message);
              },
              {"missing: ImTblDevice: \"重新登录\"", "unused: MeetingUI: \"重新登录\""},
              " 1 missing, 1 unused"},
        Fault{"NewTextInTheTree",
              [](std::string&, const std::string& src) {
                  Insert(src + "/ui/meeting/MeetingUI.cpp", "setWindowTitle(tr(\"会议\"));",
                         "    setToolTip(tr(\"会议已锁定\"));");
              },
              {"missing: MeetingUI: \"会议已锁定\""},
              " 1 missing, 0 unused"},
        // A text changed in the tree: its new wording has no entry, its old entry is left over.
        Fault{"TextChangedInTheTree",
              [](std::string&, const std::string& src) {
                  // The file is MeetingFrame.cpp, yet the expected reports name MeetingUI: the
                  // context does not follow the file name.
                  const std::string file = src + "/ui/meeting/MeetingFrame.cpp";
                  std::string text = ReadFile(file);
                  const std::string from = "tr(\"全屏\")";
                  const size_t at = text.find(from);
                  ASSERT_NE(at, std::string::npos);
                  text.replace(at, from.size(), "tr(\"全屏显示\")");
                  std::ofstream(file) << text;
              },
              {"missing: MeetingUI: \"全屏显示\"", "unused: MeetingUI: \"全屏\""},
              " 1 missing, 1 unused"},
        Fault{"NewFormText",
              [](std::string&, const std::string& src) {
                  // Covers texts that come from a form instead of a tr() call. The property goes
                  // directly inside the form's outer widget.
                  Insert(src + "/app/messagebox/MessageBox.ui",
                         "<widget class=\"QDialog\" name=\"MessageBox\">",
                         "  <property name=\"toolTip\"><string>提示</string></property>");
              },
              {"missing: MessageBox: \"提示\""},
              " 1 missing, 0 unused"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
