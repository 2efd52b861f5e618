// The Meetings page of the main window over 500 rooms, each part against plain Qt doing the
// same work in the same iteration:
// - a page answer of 500 rooms made rows and shown, against a QListWidget filled with 500
//   QLabel row widgets holding the same texts (goal: at most 2 times);
// - one typed letter filtering the 500 rows, against a loop of case-insensitive
//   QString::contains over the rows' pinyin texts (goal: at most 3 times, under 16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QStringList>
#include <vector>

#include "../support/BenchSupport.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "ui/main/MeetingCell.h"
#include "ui/main/MeetingListWidget.h"
#include "ui/main/UiMainShell.h"
#include "uikit/chinesetopinyin.h"

namespace {

using kvbench::Clock;

constexpr int kRooms = 500;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// 500 rooms with Chinese and Latin subjects in turn, some too wide for the row.
std::list<RoomInfo> makeRooms() {
    const QStringList chinese = {QStringLiteral("项目周会"), QStringLiteral("产品评审"),
                                 QStringLiteral("季度总结与下季度规划讨论会议"), QStringLiteral("技术分享")};
    const QStringList latin = {QStringLiteral("Weekly sync"), QStringLiteral("Design review"),
                               QStringLiteral("Quarterly planning with the regional partners"),
                               QStringLiteral("Customer call")};
    std::list<RoomInfo> rooms;
    for (int i = 0; i < kRooms; ++i) {
        RoomInfo room;
        room.RoomID = uint32_t(5000 + i);
        room.LoginRoomNo = uint32_t(880001 + i);
        const QStringList& names = i % 2 ? latin : chinese;
        room.RoomName = (names.at((i / 2) % names.size()) + QStringLiteral(" %1").arg(i)).toStdWString();
        room.PlanStartTime = 1700000000 + int64_t(i) * 3600;
        room.PlanEndTime = room.PlanStartTime + 5400;
        room.AttendeeCount = uint32_t(i % 9);
        room.AttendUrl = QStringLiteral("https://meet.example.org/j/%1").arg(880001 + i).toStdWString();
        rooms.push_back(room);
    }
    return rooms;
}

// What a meeting row shows, as texts: the plain side gets them made already.
QStringList rowTexts(const MeetingCell& cell) {
    QStringList texts;
    for (const QLabel* label : cell.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

struct Bench {
    Bench() : fixture("http://127.0.0.1:9/kvmeetingApi/kvService") {
        uimain::setContainer(fixture.container.get());
        fixture.container->rooms() = makeRooms();
        MeetingListPage page;
        page.PageNo = 1;
        page.PageSize = kRooms;
        page.PageCount = 1;
        page.TotalCount = kRooms;
        fixture.container->SetMeetingListPage(page);
        list.resize(351, 445);
        list.show();
        plain.resize(351, 445);
        plain.show();
    }
    ~Bench() { uimain::setContainer(nullptr); }

    void answer() {
        MeetingResponse ok;
        ok.ok = true;
        list.slot_meetingListRefreshResponse(ok);
        QCoreApplication::processEvents();
    }

    kvtest::ActionFixture fixture;
    MeetingListWidget list;
    QListWidget plain;
};

void BM_PageAnswerToRows(benchmark::State& state) {
    Bench b;
    b.answer();
    std::vector<QStringList> texts;
    std::vector<QSize> sizes;
    for (int row = 0; row < b.list.count(); ++row) {
        auto* cell = qobject_cast<MeetingCell*>(b.list.itemWidget(b.list.item(row)));
        texts.push_back(rowTexts(*cell));
        sizes.push_back(cell->size());
    }

    double listMs = 0, plainMs = 0;
    for (auto _ : state) {
        b.list.clearData();  // not timed
        QCoreApplication::processEvents();
        const auto t0 = Clock::now();
        b.answer();
        const auto t1 = Clock::now();
        for (size_t row = 0; row < texts.size(); ++row) {
            auto* item = new QListWidgetItem(&b.plain);
            item->setSizeHint(sizes[row]);
            auto* label = new QLabel(texts[row].join(QLatin1Char('\n')));
            b.plain.setItemWidget(item, label);
        }
        QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        b.plain.clear();  // not timed
        QCoreApplication::processEvents();
        listMs += msBetween(t0, t1);
        plainMs += msBetween(t1, t2);
        if (b.list.count() != kRooms) state.SkipWithError("the answer did not make 500 rows");
    }
    const double n = double(state.iterations());
    state.counters["rows_ms"] = listMs / n;
    state.counters["plain_ms"] = plainMs / n;
    state.counters["ratio"] = kvbench::ratioOrZero(listMs, plainMs);
}
BENCHMARK(BM_PageAnswerToRows)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State& state) {
    Bench b;
    b.answer();
    QStringList pinyin;
    for (int row = 0; row < b.list.count(); ++row) {
        auto* cell = qobject_cast<MeetingCell*>(b.list.itemWidget(b.list.item(row)));
        pinyin << QString::fromLatin1(
            chinesetopinyin::convert(cell->getFilterValue().toStdWString()).c_str());
    }
    // The first filter computes every row's pinyin form once; it is reported apart.
    const QString letter = QStringLiteral("j");
    const auto f0 = Clock::now();
    b.list.slot_filterTextChange(letter);
    const double firstMs = msBetween(f0, Clock::now());

    // What Qt itself takes to hide the rows the letter leaves out, in a plain list of as many
    // rows: the floor of any filter that hides rows.
    std::vector<int> hiddenRows;
    for (int row = 0; row < b.list.count(); ++row) {
        if (b.list.isRowHidden(row)) hiddenRows.push_back(row);
    }
    for (const QString& text : pinyin) b.plain.addItem(text);
    QCoreApplication::processEvents();

    double filterMs = 0, containsMs = 0, hideMs = 0;
    for (auto _ : state) {
        b.list.slot_filterTextChange(QString());  // the list before the letter is typed; not timed
        const auto t0 = Clock::now();
        b.list.slot_filterTextChange(letter);
        const auto t1 = Clock::now();
        int found = 0;
        for (const QString& text : pinyin) found += text.contains(letter, Qt::CaseInsensitive) ? 1 : 0;
        const auto t2 = Clock::now();
        for (const int row : hiddenRows) b.plain.setRowHidden(row, true);
        const auto t3 = Clock::now();
        for (const int row : hiddenRows) b.plain.setRowHidden(row, false);  // not timed
        benchmark::DoNotOptimize(found);
        filterMs += msBetween(t0, t1);
        containsMs += msBetween(t1, t2);
        hideMs += msBetween(t2, t3);
    }
    int shown = 0;
    for (int row = 0; row < b.list.count(); ++row) shown += b.list.isRowHidden(row) ? 0 : 1;
    const double n = double(state.iterations());
    state.counters["filter_ms"] = filterMs / n;
    state.counters["contains_ms"] = containsMs / n;
    state.counters["ratio"] = kvbench::ratioOrZero(filterMs, containsMs);
    state.counters["first_filter_ms"] = firstMs;
    state.counters["rows_shown"] = shown;
    state.counters["qt_hide_ms"] = hideMs / n;
    state.counters["floor_ratio"] = kvbench::ratioOrZero(containsMs + hideMs, containsMs);
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
