// The participant list over 1000 participants of the real data container, each part against a
// plain QStandardItemModel of 1000 text items in a QListView of the same size, in the same run:
// - burst: 1000 enters in one go, then the one deferred sort (counted; anything else is an
//   error), timed from the model's layoutAboutToBeChanged to its layoutChanged, against the
//   plain model sorted by a key computed beforehand (flags then pinyin, as a QString role);
//   goal: "ratio" at most 3. The items are new each iteration, so their name keys are cold;
//   the view's relayout after the sort is reported apart for both;
// - updates: 1000 audio-state updates a second for 5 s, paced on a steady clock in ticks of
//   10 ms, each tick's updates followed by the event loop's turn (which paints and runs the
//   deferred sorts as they fall due), against setData on the plain model at the same pace;
//   goal: no turn over 5 ms ("ours_max_turn_ms"). The
//   sorts that fall due meanwhile have warm keys and are reported against the plain sort.
// Debug lines go to a handler that drops them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "core/container/ConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingPanelRoom.h"
#include "ui/panels/participants/PresentListView.h"
#include "ui/panels/participants/PresenterItem.h"
#include "uikit/chinesetopinyin.h"

namespace {

using kvbench::Clock;

constexpr int kUsers = 1000;
constexpr uint32_t kFirstId = 1000;
constexpr uint32_t kLocalId = kFirstId;
constexpr int kUpdatesPerSecond = 1000;
constexpr int kUpdateSeconds = 5;
constexpr int kKeyRole = Qt::UserRole + 7;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Latin and Chinese names in turn, some sharing a stem, a few empty.
std::wstring nameOf(int i) {
    static const wchar_t* const latin[] = {L"Alice", L"bob",   L"Carmen", L"dmitri",
                                           L"Eva",   L"farah", L"Georg"};
    static const wchar_t* const chinese[] = {L"陈静", L"李娜", L"王伟", L"张敏", L"刘洋", L"赵磊"};
    if (i % 101 == 7) return std::wstring();
    if (i % 3 == 0) return std::wstring(chinese[i % 6]) + std::to_wstring(i * 7919 % 10007);
    return std::wstring(latin[i % 7]) + L" " + std::to_wstring(i * 7919 % 10007);
}

// The room's participants: the local user, a host, a handful of Right-2 participants and one
// presenter among them, everyone with an audio channel.
class BenchContainer : public CConfDataContainer {
public:
    BenchContainer() {
        IUserManager* users = GetUserManager();
        for (int i = 0; i < kUsers; ++i) {
            RoomUserInfo user;
            user.UserID = kFirstId + uint32_t(i);
            user.DisplayName = nameOf(i);
            user.Right = i == 5 ? 3 : (i % 50 == 1 ? 2 : 1);
            user.DataState = i == 51 ? 2 : 0;
            user.Audio.Present = 1;
            user.Audio.State = uint8_t(i % 3 == 1);
            users->AddUser(user);
            infos.push_back(user);
        }
        users->SetLocalUserID(kLocalId);
    }
    std::vector<RoomUserInfo> infos;
};

// The plain model's key: the flags the list gives the row (inverted, so that more stands
// first), whether the name has Chinese characters, then the name's pinyin; empty names last.
QString plainKey(const RoomUserInfo& user) {
    PresenterItem probe;
    const long flags =
        probe.calcUserType(kLocalId, user.UserID, user.Right, user.DataState) | PresenterItem::AudioOn;
    const std::string pinyin = chinesetopinyin::convert(user.DisplayName);
    const bool latin = QString::fromStdWString(user.DisplayName).toLatin1().toStdString() == pinyin;
    const QString name = user.DisplayName.empty()
                             ? QStringLiteral("2")
                             : QLatin1String(latin ? "0" : "1") + QString::fromStdString(pinyin);
    return QString::number(99 - flags).rightJustified(2, QLatin1Char('0')) + name;
}

struct Bench {
    Bench() : room(&manager) {
        manager.setContainer(&container);
        for (const RoomUserInfo& u : container.infos) keys << plainKey(u);
        for (QWidget* w : {&oursHolder, &plainHolder}) {
            w->resize(280, 560);
            new QVBoxLayout(w);
            w->show();
        }
        plainView = new QListView(&plainHolder);
        plainHolder.layout()->addWidget(plainView);
        QCoreApplication::processEvents();
    }
    BenchContainer container;
    CMeetingManager manager;
    MeetingPanelRoom room;
    QStringList keys;
    QWidget oursHolder;
    QWidget plainHolder;
    QListView* plainView = nullptr;
};

Bench& bench() {
    static Bench* b = new Bench;  // lives to the end of the program
    return *b;
}

// Times each sort of `model` between its layout signals and adds it to `ms`, counting in `n`.
void timeSorts(QAbstractItemModel* model, double* ms, int* n) {
    auto start = std::make_shared<Clock::time_point>();
    QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, model,
                     [start] { *start = Clock::now(); });
    QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [start, ms, n] {
        *ms += msBetween(*start, Clock::now());
        ++*n;
    });
}

// The list of all participants, entered in one burst; their sort still pending.
std::unique_ptr<PresentListView> enterAll(Bench& b) {
    auto list = std::make_unique<PresentListView>(&b.room, &b.oursHolder);
    b.oursHolder.layout()->addWidget(list.get());
    for (RoomUserInfo u : b.container.infos) list->slot_userEnter(u);
    return list;
}

std::unique_ptr<QStandardItemModel> plainModel(Bench& b) {
    auto plain = std::make_unique<QStandardItemModel>();
    plain->setSortRole(kKeyRole);
    QList<QStandardItem*> rows;
    rows.reserve(kUsers);
    for (int i = 0; i < kUsers; ++i) {
        auto* item = new QStandardItem(QString::fromStdWString(b.container.infos[size_t(i)].DisplayName));
        item->setData(b.keys.at(i), kKeyRole);
        rows.append(item);
    }
    plain->invisibleRootItem()->appendRows(rows);
    b.plainView->setModel(plain.get());
    return plain;
}

// Runs the event loop until `done` or five seconds have passed.
template <class F>
bool spinUntil(F done) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!done() && Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

void BM_BurstSort(benchmark::State& state) {
    Bench& b = bench();
    double oursMs = 0, plainMs = 0, oursLayoutMs = 0, plainLayoutMs = 0, enterMs = 0, delayMs = 0;
    for (auto _ : state) {
        double sortMs = 0;
        int sorts = 0, signalled = 0;
        const auto t0 = Clock::now();
        std::unique_ptr<PresentListView> list = enterAll(b);
        const auto t1 = Clock::now();
        timeSorts(list->listModel(), &sortMs, &sorts);
        Clock::time_point sortedAt;
        QObject::connect(list.get(), &PresentListView::sorted, list.get(), [&] {
            sortedAt = Clock::now();
            ++signalled;
        });
        if (!spinUntil([&] { return signalled > 0; })) {
            state.SkipWithError("the burst was never sorted");
            return;
        }
        const auto t2 = Clock::now();
        QCoreApplication::processEvents();  // the view's relayout of the moved rows
        const auto t3 = Clock::now();
        // Nothing more falls due: one sort for the whole burst.
        spinUntil([] { return false; });
        if (sorts != 1 || signalled != 1 || list->presenterCount() != kUsers) {
            state.SkipWithError("the burst did not make exactly one sort of 1000 rows");
            return;
        }

        double baseMs = 0;
        int baseSorts = 0;
        std::unique_ptr<QStandardItemModel> plain = plainModel(b);
        timeSorts(plain.get(), &baseMs, &baseSorts);
        QCoreApplication::processEvents();
        plain->sort(0, Qt::AscendingOrder);
        const auto t4 = Clock::now();
        QCoreApplication::processEvents();
        const auto t5 = Clock::now();

        state.PauseTiming();
        if (plain->index(0, 0).data(kKeyRole).toString() != b.keys.at(0)) {
            state.SkipWithError("the plain model's first row is not the local user");
            return;
        }
        b.plainView->setModel(nullptr);
        plain.reset();
        list.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        enterMs += msBetween(t0, t1);
        delayMs += msBetween(t0, sortedAt);
        oursMs += sortMs;
        plainMs += baseMs;
        oursLayoutMs += msBetween(t2, t3);
        plainLayoutMs += msBetween(t4, t5);
    }
    const double n = double(state.iterations());
    state.counters["enter_1000_ms"] = enterMs / n;
    state.counters["sort_after_first_enter_ms"] = delayMs / n;
    state.counters["ours_sort_ms"] = oursMs / n;
    state.counters["plain_sort_ms"] = plainMs / n;
    state.counters["ours_relayout_ms"] = oursLayoutMs / n;
    state.counters["plain_relayout_ms"] = plainLayoutMs / n;
    state.counters["ratio"] = kvbench::ratioOrZero(oursMs, plainMs);
}
BENCHMARK(BM_BurstSort)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AudioUpdates(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        std::unique_ptr<PresentListView> list = enterAll(b);
        int signalled = 0;
        QObject::connect(list.get(), &PresentListView::sorted, list.get(), [&] { ++signalled; });
        if (!spinUntil([&] { return signalled > 0; })) {
            state.SkipWithError("the burst was never sorted");
            return;
        }
        std::unique_ptr<QStandardItemModel> plain = plainModel(b);
        plain->sort(0, Qt::AscendingOrder);
        QCoreApplication::processEvents();

        double oursSortMs = 0, plainSortMs = 0;
        int oursSorts = 0, plainSorts = 0;
        timeSorts(list->listModel(), &oursSortMs, &oursSorts);
        timeSorts(plain.get(), &plainSortMs, &plainSorts);

        std::mt19937 random(67);
        std::vector<uint8_t> audio(kUsers);
        for (int i = 0; i < kUsers; ++i) audio[size_t(i)] = b.container.infos[size_t(i)].Audio.State;
        std::vector<double> ours, base;
        const int updates = kUpdatesPerSecond * kUpdateSeconds;
        ours.reserve(size_t(updates));
        base.reserve(size_t(updates));
        // Updates come in ticks of 10 ms, ten each, as queued posts do: the turn that runs a
        // tick's updates also paints once and runs any sort that fell due.
        const int perTick = kUpdatesPerSecond / 100;
        const auto tick = std::chrono::milliseconds(10);
        const auto start = Clock::now();
        for (int t = 0; t * perTick < updates; ++t) {
            std::this_thread::sleep_until(start + tick * t);
            std::vector<int> who(static_cast<size_t>(perTick));
            for (int& w : who) {
                w = int(random() % kUsers);
                audio[size_t(w)] ^= 1;
            }
            const auto t0 = Clock::now();
            for (int w : who) list->slot_userAudioState(kFirstId + uint32_t(w), audio[size_t(w)]);
            QCoreApplication::processEvents();
            const auto t1 = Clock::now();
            for (int w : who) plain->item(w)->setData(int(audio[size_t(w)]), Qt::UserRole + 9);
            // The plain model re-sorts on the list's beat, once each 500 ms.
            if (t % 50 == 49) plain->sort(0, Qt::AscendingOrder);
            QCoreApplication::processEvents();
            const auto t2 = Clock::now();
            ours.push_back(msBetween(t0, t1));
            base.push_back(msBetween(t1, t2));
        }
        const double elapsed = kvbench::secondsSince(start);

        state.PauseTiming();
        b.plainView->setModel(nullptr);
        plain.reset();
        list.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        state.counters["updates_per_s"] = double(updates) / elapsed;
        state.counters["ours_max_turn_ms"] = *std::max_element(ours.begin(), ours.end());
        state.counters["plain_max_turn_ms"] = *std::max_element(base.begin(), base.end());
        state.counters["ours_turn_p99_ms"] = kvbench::percentile(ours, 0.99);
        state.counters["plain_turn_p99_ms"] = kvbench::percentile(base, 0.99);
        state.counters["ours_turns_over_5ms"] =
            double(std::count_if(ours.begin(), ours.end(), [](double v) { return v > 5; }));
        state.counters["ours_sorts"] = oursSorts;
        state.counters["warm_sort_ms"] = oursSorts ? oursSortMs / oursSorts : 0;
        state.counters["plain_sort_ms"] = plainSorts ? plainSortMs / plainSorts : 0;
        state.counters["warm_sort_ratio"] = kvbench::ratioOrZero(oursSorts ? oursSortMs / oursSorts : 0,
                                                                 plainSorts ? plainSortMs / plainSorts : 0);
    }
}
BENCHMARK(BM_AudioUpdates)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
