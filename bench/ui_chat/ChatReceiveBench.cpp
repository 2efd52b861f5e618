// The transcript's received-line pipeline over 10,000 lines a peer sent, some with emoticon
// keys and entities: CChatDisplayer::recvMessage (decode, escape, translate keys to the
// table's images, header, style, chat log entry, append, line record, device mirror), with the
// chat log on and written into a temporary folder, in the same run against
// - "ratio": a plain QTextBrowser appending the same finished HTML lines, built beforehand
//   (the same images, so what is left is the pipeline's own cost); goal: at most 2;
// - "ratio_vs_escaped": a plain QTextBrowser appending the raw lines after
//   QString::toHtmlEscaped with a header of the same shape (no images: it shows what the
//   emoticon pictures cost the text engine).
// Then one language switch (Chinese to English) over the 10,000-line transcript: its
// replacements and regular expressions run on the whole HTML, which is set again; reported as
// "switch_ms" and as "switch_vs_built", its time over the plain append of all lines.
// Debug lines go to a handler that drops them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTime>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

#include "../support/BenchSupport.h"
#include "app/shell/KVLanguager.h"
#include "app/database/KorvaniDb.h"
#include "core/config/ConfConfig.h"
#include "core/NullConfDataContainer.h"
#include "core/records/UserManager.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingPanelRoom.h"
#include "platform/Paths.h"
#include "ui/panels/chat/ChatText.h"
#include "ui/panels/chat/CChatDisplayer.h"
#include "ui/panels/chat/KVEmotionGrid.h"

namespace {

using kvbench::Clock;

constexpr int kLines = 10000;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Chat lines as peers send them: plain, CJK, entities, one or two emoticon keys.
QStringList receivedLines() {
    static const char* const kinds[] = {
        "see you at ten, the slides are in the shared folder",
        "好的，我们十点见 /:E7(HUAIX)",
        "a &lt; b &amp;&amp; c &gt; d, &quot;quoted&quot;&nbsp;text",
        "/:E4(OK)/:E7(QIANG) done",
        "plain text without anything special in it at all, a little longer than most lines",
    };
    QStringList out;
    for (int i = 0; i < kLines; ++i) out << QString::fromUtf8(kinds[i % 5]) + QString::number(i);
    return out;
}

struct Database {
    Database() {
        QDir().mkpath(dir.filePath("database"));
        if (!QFile::copy(KV_BUILT_DATABASE, dir.filePath("database/korvani.db"))) std::abort();
        platform::setExecutableDirOverride(dir.path().toStdString());
        if (!CKorvaniDb::instance()->open()) std::abort();
    }
    ~Database() {
        CKorvaniDb::instance()->close();
        platform::setExecutableDirOverride("");
    }
    QTemporaryDir dir;
};

// The meeting the transcript sees: a room name for the log file and the configuration that
// turns saving on, reached through the meeting manager's panel room as in a running meeting.
class Room : public kvtest::NullConfDataContainer {
public:
    IConfConfig* GetConfConfig() override { return &config; }
    IUserManager* GetUserManager() override { return &users; }
    CConfConfig config;
    CUserManager users;
};

struct Meeting {
    explicit Meeting(const QString& logFolder) {
        room.room.RoomName = L"weekly review";
        room.users.SetLocalUserID(1);
        for (auto [id, name] : {std::pair<uint32_t, const wchar_t*>{1, L"Me"}, {240, L"Cy"}}) {
            RoomUserInfo user;
            user.UserID = id;
            user.DisplayName = name;
            room.users.AddUser(user);
        }
        MsgNotifyParam param;
        room.config.ReadMsgNotifyParam(param);
        param.SaveChatMsg = 1;
        param.ChatMsgSavePath = logFolder.toStdWString();
        room.config.WriteMsgNotifyParam(param);
        SysParam sys;
        room.config.ReadSysParam(sys);
        sys.Language = KVLanguager::SimplifiedChinese;
        room.config.WriteSysParam(sys);
        manager.setContainer(&room);
        KVLanguager::instance()->setConfConfig(&room.config);
    }
    ~Meeting() { KVLanguager::instance()->setConfConfig(nullptr); }
    Room room;
    CMeetingManager manager;
    MeetingPanelRoom panelRoom{&manager};
};

void BM_ReceivedLines(benchmark::State& state) {
    Database db;
    QDir().mkpath(db.dir.filePath("languages"));
    if (!QFile::copy(KV_LANGUAGES_DIR "/korvani_en.qm", db.dir.filePath("languages/korvani_en.qm"))) {
        state.SkipWithError("the English catalogue is missing");
        return;
    }
    const QString logFolder = db.dir.filePath("chatlog");
    Meeting meeting(logFolder);
    KVEmotionGrid grid;
    if (!grid.load()) {
        state.SkipWithError("the emotion table cannot be read");
        return;
    }
    const QStringList lines = receivedLines();
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QString header = QStringLiteral(
        "<font color='Lime'><a href='Cy'>Cy</a></font> said to "
        "<font color='Lime'><a href='all'>all</a></font> ");
    const QString style = QStringLiteral(
        "&nbsp;<span style=\"color:#000000; font-family:DejaVu Sans;font-size:12px;text-decoration:;\">");
    auto lineOf = [&](const QString& body) {
        return header + QTime::currentTime().toString(QStringLiteral("[hh:mm:ss]")) +
               QStringLiteral(" :<br>") + style + body + QStringLiteral("</span><br>");
    };
    QStringList built;
    for (const QString& line : lines) built << lineOf(grid.translateMessage(chattext::receivedToHtml(line)));
    double oursMs = 0, builtMs = 0, escapedMs = 0, switchMs = 0;
    qint64 logBytes = 0;
    for (auto _ : state) {
        {
            CChatDisplayer ours(&meeting.panelRoom);
            ours.resize(300, 400);
            ours.setEmotionTranslater([&grid](QString text) { return grid.translateMessage(text); });
            const QString log = ours.logPath();
            if (log.isEmpty()) {
                state.SkipWithError("the chat log cannot be opened");
                return;
            }
            const qint64 logBefore = QFileInfo(log).size();
            const Clock::time_point start = Clock::now();
            for (const QString& line : lines) ours.recvMessage(240, 0, Qt::black, line, font);
            oursMs += msSince(start);
            logBytes += QFileInfo(log).size() - logBefore;

            const Clock::time_point switchStart = Clock::now();
            KVLanguager::instance()->setCurLanguage(KVLanguager::English);
            switchMs += msSince(switchStart);
            const QString relabelledText = ours.toPlainText().left(40);
            const bool relabelled = relabelledText.startsWith(QStringLiteral("Cy said to Everyone "));
            // Back to Chinese for the next round, outside the measured time; the configuration
            // is what the languager reads.
            SysParam sys;
            meeting.room.config.ReadSysParam(sys);
            sys.Language = KVLanguager::SimplifiedChinese;
            meeting.room.config.WriteSysParam(sys);
            if (!relabelled) {
                static std::string why;
                why = "the language switch relabelled nothing: " + relabelledText.toStdString() + " lang " +
                      std::to_string(KVLanguager::instance()->curLanguage());
                state.SkipWithError(why.c_str());
                return;
            }
        }
        {
            QTextBrowser plain;
            plain.resize(300, 400);
            const Clock::time_point start = Clock::now();
            for (const QString& line : built) plain.append(line);
            builtMs += msSince(start);
        }
        {
            QTextBrowser plain;
            plain.resize(300, 400);
            const Clock::time_point start = Clock::now();
            for (const QString& line : lines) plain.append(lineOf(line.toHtmlEscaped()));
            escapedMs += msSince(start);
        }
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = oursMs / n;
    state.counters["built_ms"] = builtMs / n;
    state.counters["escaped_ms"] = escapedMs / n;
    state.counters["switch_ms"] = switchMs / n;
    state.counters["log_bytes"] = double(logBytes) / n;
    state.counters["switch_vs_built"] = kvbench::ratioOrZero(switchMs, builtMs);
    state.counters["ratio"] = kvbench::ratioOrZero(oursMs, builtMs);
    state.counters["ratio_vs_escaped"] = kvbench::ratioOrZero(oursMs, escapedMs);
}
BENCHMARK(BM_ReceivedLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
