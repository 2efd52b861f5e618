// The contact store's two heavy paths, each against the sqlite3 C API doing the same work on
// a file of its own in the same run:
//   first_sync: the first synchronisation of 10,000 contacts, 100 pages of 100 handed to
//               slot_getFriendList (one transaction per page, an existence query and an insert
//               per row), against prepared C statements doing the same query and insert per
//               row in 100 transactions;
//   read_all:   getALLContantsDetailMsg of the 10,000 rows (8,000 of them listed) against a C
//               select into the same records.
// "ratio" = our time / the baseline's (the thread's CPU time of each), goal <= 2.0 for both. Both files live
// on tmpfs when there is one, so that the figures are the libraries' work and not the disk's flushes. Log
// lines go to a handler that drops them.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "../support/BenchSupport.h"
#include "im/ImBizService.h"
#include "im/ImClientIdentifier.h"
#include "im/AccountImShell.h"
#include "im/ImShell.h"
#include "im/ImTblDevice.h"
#include "platform/Paths.h"

namespace {

constexpr int kPages = 100;
constexpr int kPerPage = 100;
constexpr uint32_t kAccount = 4242;

void dropLog(QtMsgType, const QMessageLogContext&, const QString&) {}

// The CPU time of this thread (the file writes on tmpfs included), which other work on a busy
// machine does not stretch as it does the elapsed time.
double threadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// A fresh folder for both files, on tmpfs when there is one; removed when the run ends.
struct BenchFolder {
    BenchFolder() {
        const char* tmp = getenv("TMPDIR");
        const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
        path = base + "/kv_im_store_XXXXXX";
        if (!mkdtemp(path.data())) std::abort();
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& benchFolder() {
    static const BenchFolder folder;
    return folder.path;
}

// The store signed in once for the whole run, with its file in the bench folder.
ImTblDevice* signedInStore() {
    static ImTblDevice* store = [] {
        static int argc = 1;
        static char name[] = "bench_im_store";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        qInstallMessageHandler(dropLog);
        Im::setNetworkInterfaceLister([] { return QList<Im::ImNetworkInterface>(); });
        static imtest::AccountImShell shell(kAccount);
        Im::ImShell::install(&shell);
        platform::setExecutableDirOverride(benchFolder());
        ImTblDevice* s = ImTblDevice::instance();
        Im::User::UserLoginRsp ok;
        s->slot_userLogin(true, ok, false);
        return s;
    }();
    return store;
}

std::vector<Im::User::FriendGetListRsp> makePages() {
    std::vector<Im::User::FriendGetListRsp> pages(kPages);
    for (int p = 0; p < kPages; ++p) {
        pages[size_t(p)].set_index(uint32_t(p));
        for (int i = 0; i < kPerPage; ++i) {
            const int id = p * kPerPage + i + 1;
            Im::User::FriendInfo* info = pages[size_t(p)].add_info();
            info->set_userid(uint64_t(id));
            info->set_email("contact" + std::to_string(id) + "@example.org");
            info->set_firstname("First" + std::to_string(id));
            info->set_lastname("Last" + std::to_string(id));
            info->set_remarkname(id % 2 ? "同事 " + std::to_string(id) : "");
            info->set_timestamp(1700000000000ull + uint64_t(id));
            info->set_fstate(id % 5 == 0 ? 2 : 1);
            info->set_ustate(id % 7 == 0 ? -1 : 1);
        }
    }
    return pages;
}

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS CONTACTS (USERID INTEGER PRIMARY KEY NOT NULL, EMAIL TEXT NOT NULL, "
    "FIRSTNAME TEXT, LASTNAME TEXT, REMAKNAME TEXT, TIMESTAMP INTEGER NOT NULL, FSTATE INTEGER NOT NULL, "
    "USTATE INTEGER NOT NULL, LASTMSG TEXT, NEWMSGCOUNT INTEGER NOT NULL, NEWMSGTIME INTEGER NOT NULL, "
    "IS_HIDE INTEGER NOT NULL)";

// The baseline's database: the same table, prepared statements kept for the run.
struct CBaseline {
    CBaseline() {
        const std::string path = benchFolder() + "/baseline.db";
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
        exec(kSchema);
        prepare("SELECT 1 FROM CONTACTS WHERE USERID = ?", &exists);
        prepare(
            "INSERT INTO CONTACTS (USERID, EMAIL, FIRSTNAME, LASTNAME, REMAKNAME, TIMESTAMP, FSTATE, USTATE, "
            "LASTMSG, NEWMSGCOUNT, NEWMSGTIME, IS_HIDE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            &insert);
        prepare(
            "SELECT USERID, EMAIL, FIRSTNAME, LASTNAME, REMAKNAME, TIMESTAMP, FSTATE, USTATE, LASTMSG, "
            "NEWMSGCOUNT, NEWMSGTIME, IS_HIDE FROM CONTACTS WHERE FSTATE = 1 OR FSTATE = 3",
            &selectAll);
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    void prepare(const char* sql, sqlite3_stmt** out) {
        if (sqlite3_prepare_v2(db, sql, -1, out, nullptr) != SQLITE_OK) std::abort();
    }
    static void text(sqlite3_stmt* s, int column, const std::string& value) {
        sqlite3_bind_text(s, column, value.data(), int(value.size()), SQLITE_STATIC);
    }

    void sync(const std::vector<Im::User::FriendGetListRsp>& pages) {
        for (const Im::User::FriendGetListRsp& page : pages) {
            exec("BEGIN");
            for (const Im::User::FriendInfo& info : page.info()) {
                sqlite3_bind_int64(exists, 1, sqlite3_int64(info.userid()));
                const bool found = sqlite3_step(exists) == SQLITE_ROW;
                sqlite3_reset(exists);
                if (found) std::abort();  // a first synchronisation only inserts
                sqlite3_bind_int64(insert, 1, sqlite3_int64(info.userid()));
                text(insert, 2, info.email());
                text(insert, 3, info.firstname());
                text(insert, 4, info.lastname());
                text(insert, 5, info.remarkname());
                sqlite3_bind_int64(insert, 6, sqlite3_int64(info.timestamp()));
                sqlite3_bind_int(insert, 7, info.fstate());
                sqlite3_bind_int(insert, 8, info.ustate());
                sqlite3_bind_text(insert, 9, "", 0, SQLITE_STATIC);
                sqlite3_bind_int(insert, 10, 0);
                sqlite3_bind_int(insert, 11, 0);
                sqlite3_bind_int(insert, 12, 0);
                if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
                sqlite3_reset(insert);
            }
            exec("COMMIT");
        }
    }

    // The same records the store hands to its readers, filled from the C API.
    static QString column(sqlite3_stmt* s, int i) {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return QString::fromUtf8(t, sqlite3_column_bytes(s, i));
    }
    QList<Im::ImContactDetailMsg> readAll() {
        QList<Im::ImContactDetailMsg> rows;
        while (sqlite3_step(selectAll) == SQLITE_ROW) {
            Im::ImContactDetailMsg c;
            c.userId = sqlite3_column_int64(selectAll, 0);
            c.email = column(selectAll, 1);
            c.firstName = column(selectAll, 2);
            c.lastName = column(selectAll, 3);
            c.remarkName = column(selectAll, 4);
            c.timestamp = sqlite3_column_int64(selectAll, 5);
            c.fState = sqlite3_column_int(selectAll, 6);
            c.uState = sqlite3_column_int(selectAll, 7);
            c.lastMsg = column(selectAll, 8);
            c.newMsgCount = sqlite3_column_int64(selectAll, 9);
            c.newMsgTime = sqlite3_column_int64(selectAll, 10);
            c.isHide = sqlite3_column_int64(selectAll, 11);
            rows.append(std::move(c));
        }
        sqlite3_reset(selectAll);
        return rows;
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* exists = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* selectAll = nullptr;
};

CBaseline& baseline() {
    static CBaseline b;
    return b;
}

void clearStore() {
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("contacts_%1.db").arg(kAccount)));
    if (!q.exec(QStringLiteral("DELETE FROM CONTACTS"))) std::abort();
}

void BM_StoreFirstSync(benchmark::State& state) {
    ImTblDevice* store = signedInStore();
    CBaseline& base = baseline();
    const std::vector<Im::User::FriendGetListRsp> pages = makePages();
    double oursNs = 0;
    double baseNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearStore();
        base.exec("DELETE FROM CONTACTS");
        std::vector<Im::User::FriendGetListRsp> copies = pages;
        state.ResumeTiming();

        double t0 = threadNs();
        for (Im::User::FriendGetListRsp& page : copies) store->slot_getFriendList(true, page);
        oursNs += threadNs() - t0;

        t0 = threadNs();
        base.sync(pages);
        baseNs += threadNs() - t0;
    }
    if (store->getLinkmanCount(false) != kPages * kPerPage * 4 / 5)
        state.SkipWithError("the store lost contacts");
    const double n = double(state.iterations());
    state.counters["contacts"] = kPages * kPerPage;
    state.counters["ours_ms"] = oursNs / n / 1e6;
    state.counters["baseline_ms"] = baseNs / n / 1e6;
    state.counters["ratio"] = kvbench::ratioOrZero(oursNs, baseNs);
}

void BM_StoreReadAll(benchmark::State& state) {
    ImTblDevice* store = signedInStore();
    CBaseline& base = baseline();
    {
        // Both tables hold the same 10,000 rows.
        clearStore();
        base.exec("DELETE FROM CONTACTS");
        std::vector<Im::User::FriendGetListRsp> pages = makePages();
        for (Im::User::FriendGetListRsp& page : pages) store->slot_getFriendList(true, page);
        base.sync(pages);
    }
    double oursNs = 0;
    double baseNs = 0;
    long long rows = 0;
    for (auto _ : state) {
        double t0 = threadNs();
        QList<Im::ImContactDetailMsg> ours = store->getALLContantsDetailMsg();
        oursNs += threadNs() - t0;

        t0 = threadNs();
        QList<Im::ImContactDetailMsg> theirs = base.readAll();
        baseNs += threadNs() - t0;
        if (ours.size() != theirs.size() || ours.back().remarkName != theirs.back().remarkName)
            state.SkipWithError("the two reads differ");
        rows += ours.size();
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows) / n;
    state.counters["ours_ms"] = oursNs / n / 1e6;
    state.counters["baseline_ms"] = baseNs / n / 1e6;
    state.counters["ratio"] = kvbench::ratioOrZero(oursNs, baseNs);
}

BENCHMARK(BM_StoreFirstSync)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StoreReadAll)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
