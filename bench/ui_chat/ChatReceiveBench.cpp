// The transcript's received-line pipeline over 10,000 lines a peer sent, some with emoticon
// keys and entities: CChatDisplayer::recvMessage (decode, escape, translate keys to the
// table's images, header, style, append, line record, device mirror), in the same run against
// - "ratio": a plain QTextBrowser appending the same finished HTML lines, built beforehand
//   (the same images, so what is left is the pipeline's own cost); goal: at most 2;
// - "ratio_vs_escaped": a plain QTextBrowser appending the raw lines after
//   QString::toHtmlEscaped with a header of the same shape (no images: it shows what the
//   emoticon pictures cost the text engine).
// Debug lines go to a handler that drops them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTime>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "../support/BenchSupport.h"
#include "app/KorvaniDb.h"
#include "platform/Paths.h"
#include "ui/panels/chat/ChatText.h"
#include "ui/panels/chat/CChatDisplayer.h"
#include "ui/panels/chat/KVEmotionGrid.h"

namespace {

using kvbench::Clock;

constexpr int kLines = 10000;

void dropLog(QtMsgType, const QMessageLogContext&, const QString&) {}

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

void BM_ReceivedLines(benchmark::State& state) {
    Database db;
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
    double oursMs = 0, builtMs = 0, escapedMs = 0;
    for (auto _ : state) {
        {
            CChatDisplayer ours;
            ours.resize(300, 400);
            ours.setEmotionTranslater([&grid](QString text) { return grid.translateMessage(text); });
            const Clock::time_point start = Clock::now();
            for (const QString& line : lines) ours.recvMessage(240, 0, Qt::black, line, font);
            oursMs += msSince(start);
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
    state.counters["ratio"] = kvbench::ratioOrZero(oursMs, builtMs);
    state.counters["ratio_vs_escaped"] = kvbench::ratioOrZero(oursMs, escapedMs);
}
BENCHMARK(BM_ReceivedLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(dropLog);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
