// The Contacts page's list over 10,000 contacts of a signed-in contact store, each part against
// plain Qt doing the same work in the same iteration, both shown in a view of the same size:
// - reload: the store's rows read, made list rows and sorted (onUpdateContantEnd), against a
//   QStandardItemModel filled with 10,000 text items of the same names and sorted by QString
//   order (goal: at most 2 times); the store's read alone is reported as well;
// - filter keystroke: one typed letter filtering the 10,000 rows, against a QSortFilterProxyModel
//   over the same model with a case-insensitive fixed-string filter on the same role (goal: at
//   most 1.5 times, and under 30 ms).
// "ratio" = our time / the baseline's. The store's file lives on tmpfs when there is one; log
// lines go to a handler that drops them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "../support/BenchSupport.h"
#include "im/AccountImShell.h"
#include "im/ImBizService.h"
#include "im/ImClientIdentifier.h"
#include "im/ImShell.h"
#include "im/ImTblDevice.h"
#include "platform/Paths.h"
#include "ui/contacts/LinkmanListItem.h"
#include "ui/contacts/LinkmanListView.h"
#include "ui/contacts/LinkmanProxyModel.h"

namespace {

using kvbench::Clock;

constexpr int kPages = 100;
constexpr int kPerPage = 100;
constexpr int kContacts = kPages * kPerPage;
constexpr uint32_t kAccount = 4343;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The store's folder, on tmpfs when there is one; removed when the run ends.
struct BenchFolder {
    BenchFolder() {
        const char* tmp = getenv("TMPDIR");
        const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
        path = base + "/kv_ui_contacts_XXXXXX";
        if (!mkdtemp(path.data())) std::abort();
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// A name per contact: Latin and Chinese names in turn, some with a number, a few empty.
QString nameOf(int id) {
    static const char* const latin[] = {"Alice", "bob", "Carmen", "dmitri", "Eva", "Farah", "georg", "Hana"};
    static const char* const chinese[] = {"陈静", "李娜", "王伟", "张敏", "刘洋"};
    if (id % 97 == 0) return QString();
    if (id % 3 == 0) return QString::fromUtf8(chinese[id % 5]) + QString::number(id);
    return QString::fromLatin1(latin[id % 8]) + QLatin1Char(' ') + QString::number(id * 7919 % 10007);
}

// The store signed in once, holding the 10,000 contacts.
void fillStore(const std::string& folder) {
    Im::setNetworkInterfaceLister([] { return QList<Im::ImNetworkInterface>(); });
    static imtest::AccountImShell shell(kAccount);
    Im::ImShell::install(&shell);
    platform::setExecutableDirOverride(folder);
    ImTblDevice* store = ImTblDevice::instance();
    Im::User::UserLoginRsp ok;
    store->slot_userLogin(true, ok, false);
    for (int p = 0; p < kPages; ++p) {
        Im::User::FriendGetListRsp page;
        page.set_index(uint32_t(p));
        for (int i = 0; i < kPerPage; ++i) {
            const int id = p * kPerPage + i + 1;
            Im::User::FriendInfo* info = page.add_info();
            info->set_userid(uint64_t(id));
            info->set_email("contact" + std::to_string(id) + "@example.org");
            info->set_firstname("First" + std::to_string(id));
            info->set_remarkname(nameOf(id).toStdString());
            info->set_timestamp(1700000000000ull + uint64_t(id));
            info->set_fstate(1);
            info->set_ustate(id % 7 == 0 ? -1 : id % 3);
        }
        store->slot_getFriendList(true, page);
    }
}

struct Bench {
    Bench() {
        fillStore(folder.path);
        list.resize(351, 445);
        list.show();
        plainView.resize(351, 445);
        plainView.show();
        QCoreApplication::processEvents();
    }
    BenchFolder folder;
    LinkmanListView list;
    QListView plainView;
};

Bench& bench() {
    static Bench* b = new Bench;  // lives to the end of the program, with the store
    return *b;
}

void BM_Reload(benchmark::State& state) {
    Bench& b = bench();
    const QList<Im::ImContactDetailMsg> contacts = ImTblDevice::instance()->getALLContantsDetailMsg();
    if (contacts.size() != kContacts) {
        state.SkipWithError("the store does not hold 10,000 contacts");
        return;
    }
    QStringList names;
    for (const Im::ImContactDetailMsg& c : contacts) names << c.remarkName;

    double oursMs = 0, plainMs = 0, readMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        b.list.onUpdateContantEnd();
        QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        auto* plain = new QStandardItemModel;
        b.plainView.setModel(plain);
        QList<QStandardItem*> rows;
        rows.reserve(names.size());
        for (const QString& name : qAsConst(names)) rows.append(new QStandardItem(name));
        plain->invisibleRootItem()->appendRows(rows);
        plain->sort(0, Qt::AscendingOrder);
        QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        const QList<Im::ImContactDetailMsg> read = ImTblDevice::instance()->getALLContantsDetailMsg();
        const auto t3 = Clock::now();
        b.plainView.setModel(nullptr);  // not timed
        delete plain;
        benchmark::DoNotOptimize(read.size());
        oursMs += msBetween(t0, t1);
        plainMs += msBetween(t1, t2);
        readMs += msBetween(t2, t3);
        if (b.list.model()->rowCount() != kContacts)
            state.SkipWithError("the reload did not make 10,000 rows");
    }
    const double n = double(state.iterations());
    state.counters["reload_ms"] = oursMs / n;
    state.counters["plain_ms"] = plainMs / n;
    state.counters["store_read_ms"] = readMs / n;
    state.counters["ratio"] = kvbench::ratioOrZero(oursMs, plainMs);
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FilterKeystroke(benchmark::State& state) {
    Bench& b = bench();
    b.list.onUpdateContantEnd();
    QCoreApplication::processEvents();
    QSortFilterProxyModel plain;
    plain.setSourceModel(b.list.sourceModel());
    plain.setFilterRole(LinkmanListItem::RemarkNameRole);
    plain.setFilterCaseSensitivity(Qt::CaseInsensitive);
    b.plainView.setModel(&plain);
    QCoreApplication::processEvents();

    const QString letter = QStringLiteral("a");
    double oursMs = 0, plainMs = 0;
    int ours = 0, theirs = 0;
    for (auto _ : state) {
        b.list.filter(false, QString());  // the lists before the letter is typed; not timed
        b.list.execFilter();
        plain.setFilterFixedString(QString());
        QCoreApplication::processEvents();
        const auto t0 = Clock::now();
        b.list.filter(false, letter);
        b.list.execFilter();  // what the settling timer runs
        QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        plain.setFilterFixedString(letter);
        QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        oursMs += msBetween(t0, t1);
        plainMs += msBetween(t1, t2);
        ours = b.list.model()->rowCount();
        theirs = plain.rowCount();
    }
    if (ours != theirs || ours == 0 || ours == kContacts) state.SkipWithError("the two filters differ");
    b.plainView.setModel(nullptr);
    const double n = double(state.iterations());
    state.counters["filter_ms"] = oursMs / n;
    state.counters["plain_ms"] = plainMs / n;
    state.counters["rows_shown"] = ours;
    state.counters["ratio"] = kvbench::ratioOrZero(oursMs, plainMs);
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
