// The registered-device table on a SQLite file in a temporary folder, its rows read back and
// seeded with Debian's sqlite3 program: order, duplicates, removal per user, the empty
// cache entry, rows written before the first read, and a delete that fails.
#include "t5/TblT5Device.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QStringList>

#include "support/TestSupport.h"
#include "t5/T5TestSupport.h"

namespace {

using T5::T5DeviceTblInfo;
using T5::TblT5Device;

class TblT5DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3_ = QString::fromStdString(kvtest::findProgram("sqlite3"));
        if (sqlite3_.isEmpty()) GTEST_SKIP() << "sqlite3 is not installed";
        file_ = QString::fromStdString(dir_.file("korvani.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "korvani.db");
            db.setDatabaseName(file_);
            ASSERT_TRUE(db.open());
        }
        db_ = QSqlDatabase::database("korvani.db");
        shell_.db = &db_;
        TblT5Device::instance()->resetCache();
    }
    void TearDown() override {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase("korvani.db");
        TblT5Device::instance()->resetCache();
    }

    // Runs one statement with the sqlite3 program; its output lines ("Id|username|t5id").
    QStringList sql(const QString& statement) {
        QProcess p;
        p.start(sqlite3_, {file_, statement});
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList rows() { return sql("SELECT username, t5id FROM t5device ORDER BY Id DESC"); }
    void seed(const char* user, int t5id) {
        sql(QString(
                "CREATE TABLE IF NOT EXISTS t5device (Id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT, "
                "t5id INTEGER); INSERT INTO t5device (username, t5id) VALUES ('%1', %2);")
                .arg(user)
                .arg(t5id));
    }
    static std::vector<int> ids(const QVector<T5DeviceTblInfo>& rows) {
        std::vector<int> out;
        for (const auto& r : rows) out.push_back(r.t5id);
        return out;
    }

    kvtest::TempDir dir_;
    t5test::FakeShell shell_;
    QString sqlite3_;
    QString file_;
    QSqlDatabase db_;
    TblT5Device* table_ = TblT5Device::instance();
};

TEST_F(TblT5DeviceTest, RowsAreReadNewestFirstAndDuplicatesRefused) {
    table_->insertDevice("alice", 101);
    table_->insertDevice("bob", 101);
    table_->insertDevice("alice", 102);
    table_->insertDevice("alice", 103);
    table_->insertDevice("alice", 102);  // already registered
    EXPECT_EQ(rows(), QStringList({"alice|103", "alice|102", "bob|101", "alice|101"}));

    QVector<T5DeviceTblInfo> got;
    ASSERT_TRUE(table_->getDevicesOf("alice", got, false));
    EXPECT_EQ(ids(got), std::vector<int>({103, 102, 101}));
    EXPECT_GT(got[0].Id, got[1].Id);
    EXPECT_GT(got[1].Id, got[2].Id);
    EXPECT_EQ(got[0].username, "alice");
    // Names are compared exactly.
    EXPECT_FALSE(table_->isExist("Alice", 101));
    EXPECT_FALSE(table_->getDevicesOf("Alice", got, true));
}

// Rows an earlier run wrote (one device twice) count before this run ever read them.
TEST_F(TblT5DeviceTest, RowsWrittenBeforeTheFirstReadCount) {
    seed("alice", 7);
    seed("alice", 7);
    seed("bob", 7);
    seed("alice", 8);
    EXPECT_TRUE(table_->isExist("alice", 7));
    table_->resetCache();
    table_->insertDevice("alice", 7);
    EXPECT_EQ(rows().count("alice|7"), 2);

    table_->resetCache();
    EXPECT_TRUE(table_->removeDevice("alice", 7));
    EXPECT_EQ(rows(), QStringList({"alice|8", "bob|7"}));
    EXPECT_FALSE(table_->isExist("alice", 7));
    EXPECT_TRUE(table_->isExist("bob", 7));
    EXPECT_FALSE(table_->removeDevice("carol", 7));
}

// Without a signed-in user the name is null; its rows must read back from the file like the
// empty name's, not only from the cache.
TEST_F(TblT5DeviceTest, RowsOfTheNullNameReadBackFromTheFile) {
    table_->insertDevice(QString(), 5);
    table_->insertDevice(QString(), 6);
    table_->resetCache();
    EXPECT_TRUE(table_->isExist(QString(), 5));
    EXPECT_TRUE(table_->isExist(QStringLiteral(""), 6));
    QVector<T5DeviceTblInfo> got;
    ASSERT_TRUE(table_->getDevicesOf(QString(), got, true));
    EXPECT_EQ(ids(got), std::vector<int>({6, 5}));
    EXPECT_TRUE(table_->removeDevice(QString(), 5));
    EXPECT_EQ(rows(), QStringList({"|6"}));
}

TEST_F(TblT5DeviceTest, LastDeviceRemovedLeavesAnEmptyEntry) {
    table_->insertDevice("alice", 5);
    ASSERT_TRUE(table_->removeDevice("alice", 5));
    QVector<T5DeviceTblInfo> got{{1, 1, "stale"}};
    EXPECT_TRUE(table_->getDevicesOf("alice", got, false));
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(table_->getDevicesOf("alice", got, true));
    EXPECT_TRUE(table_->getDevicesOf("alice", got, false));
    EXPECT_TRUE(rows().isEmpty());
}

// A delete the database refuses changes neither the table nor what the cache reports.
TEST_F(TblT5DeviceTest, FailedDeleteKeepsTheRegistration) {
    table_->insertDevice("alice", 5);
    sql("CREATE TRIGGER keep BEFORE DELETE ON t5device BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    t5test::DebugCapture capture;
    EXPECT_FALSE(table_->removeDevice("alice", 5));
    EXPECT_TRUE(capture.has("remvoe T5Device fail."));
    EXPECT_TRUE(table_->isExist("alice", 5));
    EXPECT_EQ(rows(), QStringList({"alice|5"}));
}

TEST_F(TblT5DeviceTest, WithoutADatabaseNothingIsReported) {
    shell_.db = nullptr;
    QVector<T5DeviceTblInfo> got;
    table_->insertDevice("alice", 5);
    EXPECT_FALSE(table_->getDevicesOf("alice", got, true));
    EXPECT_FALSE(table_->isExist("alice", 5));
    EXPECT_FALSE(table_->removeDevice("alice", 5));
}

}  // namespace
