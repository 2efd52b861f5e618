// The local database on a copy of the file the build made, with Debian's sqlite3 program as
// the independent reader and writer: the connection, the emoticon catalogue with its cache,
// the remembered invitees and their single write, and the upgrade row. The accessors are
// process-wide, so each test uses keys of its own or reads with reload first.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QStringList>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "CapturedMessages.h"
#include "app/database/KorvaniDb.h"
#include "app/database/TbUpgrade.h"
#include "app/database/TblEmotion.h"
#include "app/database/TblMeetingee.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::CapturedMessages;

// Both parts have to stand in one and the same message: `prefix` at its start, `also` anywhere in
// it, as with the driver's own error text. An empty `also` asks for the prefix alone.
bool anyStartsWith(const CapturedMessages& log, const QString& prefix, const QString& also = QString()) {
    for (const QString& m : log.messages)
        if (m.startsWith(prefix) && (also.isEmpty() || m.contains(also))) return true;
    return false;
}

// SetUp copies the built database into a directory of the test's own, points the program's folder
// at it and opens the connection; the accessors then work on that copy, and sqlite() reads or
// changes the same file from outside. So a test may drop a table or refuse writes without touching
// the built file. Only the file is fresh: what the accessors hold in memory lives on from test to
// test.
class Database : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3_ = QString::fromStdString(kvtest::findProgram("sqlite3"));
        ASSERT_FALSE(sqlite3_.isEmpty()) << "sqlite3 is not installed (scripts/setup-deps.sh)";
        fs::create_directories(dir_.file("database"));
        fs::copy_file(KV_BUILT_DATABASE, file());
        // Has to come before open(), which looks for database/korvani.db under the program's
        // folder.
        platform::setExecutableDirOverride(dir_.path());
        ASSERT_TRUE(CKorvaniDb::instance()->open());
    }
    void TearDown() override {
        CKorvaniDb::instance()->close();
        platform::setExecutableDirOverride("");
    }

    std::string file() const { return dir_.file("database/korvani.db"); }

    // Runs the sqlite3 program on the file; its output lines ("|" between columns).
    QStringList sqlite(const QString& sql) {
        // The arguments go to the program as a list with no shell between, so quotes and
        // semicolons in the SQL need no escaping. Being another process, it sees only what the
        // accessors have committed.
        QProcess p;
        p.start(sqlite3_, {QString::fromStdString(file()), sql});
        // EXPECT, since ASSERT cannot be used in a function that returns a value; a failed
        // statement is reported and the caller goes on with what output there is.
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // The newline at the end makes no extra entry, but a row that prints as an empty line is
        // dropped too, so a check for an empty value has to select something visible, such as its
        // type and length.
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    int count(const QString& table) { return sqlite("SELECT COUNT(*) FROM " + table).value(0).toInt(); }

    kvtest::TempDir dir_;
    QString sqlite3_;
};

CDtaMeeingee pair(const QString& user, const QString& address) {
    CDtaMeeingee p;
    p.username = user;
    p.meetingee = address;
    return p;
}

QStringList addresses(const QVector<CDtaMeeingee>& pairs) {
    QStringList out;
    for (const CDtaMeeingee& p : pairs) out << p.username + "/" + p.meetingee;
    return out;
}

// --- the connection ----------------------------------------------------------------------

TEST_F(Database, OpeningTwiceLeavesOneOpenConnectionOfTheFilesName) {
    ASSERT_TRUE(CKorvaniDb::instance()->open());
    EXPECT_EQ(QSqlDatabase::connectionNames(), QStringList{"korvani.db"});
    EXPECT_TRUE(CKorvaniDb::instance()->get()->isOpen());
    EXPECT_EQ(CKorvaniDb::instance()->get()->connectionName(), "korvani.db");
    CKorvaniDb::instance()->close();
    EXPECT_FALSE(CKorvaniDb::instance()->get()->isOpen());
    EXPECT_EQ(QSqlDatabase::connectionNames(), QStringList{"korvani.db"}) << "the name stays registered";
}

TEST_F(Database, AMissingFileOrFolderIsAnErrorAndNoFileIsMade) {
    CKorvaniDb::instance()->close();
    fs::remove(file());
    struct Case {
        const char* what;
        bool removeFolder;
    };
    // The order matters: the file is gone in both cases, and the second also takes away the
    // folder, which is not put back.
    for (const Case c : {Case{"missing file", false}, Case{"missing folder", true}}) {
        SCOPED_TRACE(c.what);
        if (c.removeFolder) fs::remove_all(dir_.file("database"));
        CapturedMessages log;
        EXPECT_FALSE(CKorvaniDb::instance()->open());
        EXPECT_FALSE(fs::exists(file())) << "no empty database is made in its place";
        EXPECT_TRUE(anyStartsWith(log, "\"unable to open database file"))
            << log.messages.join('\n').toStdString();
        // Every query fails and logs instead.
        QString version = "kept";
        EXPECT_FALSE(tbUpgrade::instance()->getLastVersion(version));
        EXPECT_EQ(version, "kept");
        EXPECT_TRUE(anyStartsWith(log, "get LastVersion failed."));
    }
}

// --- emoticons ---------------------------------------------------------------------------

TEST_F(Database, TheDefaultGroupHasItsThirtyFiveEmoticonsInOrderAndIsCachedUntilAReload) {
    QVector<CDtaEmotion> rows;
    // Reloaded, as an earlier test in this process may have cached the group from its own copy of
    // the file.
    ASSERT_TRUE(CTblEmotion::instance()->getEmotionsBy("default", &rows, true));
    ASSERT_EQ(rows.size(), 35);
    struct Row {
        int index;
        const char* image;
        const char* tip;
    };
    // The index is the place in the result, counted from 0: the first three, the last at 34 and
    // two between, so that a shifted or reordered list shows up.
    for (const Row r : {Row{0, "no.gif", "NO"}, Row{1, "ok.gif", "OK"}, Row{2, "jus.gif", "举手"},
                        Row{8, "jio.gif", "囧"}, Row{19, "han.gif", "汗"}, Row{34, "guz.gif", "鼓掌"}}) {
        SCOPED_TRACE(r.image);
        EXPECT_EQ(rows[r.index].groupname, "default");
        EXPECT_EQ(rows[r.index].qrc_path, QStringLiteral(":/emotion/image/expression/") + r.image);
        EXPECT_EQ(rows[r.index].tooltip, QString::fromUtf8(r.tip));
    }
    // The order is sqlite3's order by sort, ids included.
    const QStringList ids = sqlite("SELECT id FROM emotion WHERE groupname = 'default' ORDER BY sort");
    ASSERT_EQ(ids.size(), 35);
    for (int i = 0; i < 35; ++i) EXPECT_EQ(rows[i].id, ids[i].toInt());

    // A row changed behind the cache: the cached rows without reload, the new one with it.
    sqlite("UPDATE emotion SET tooltip = 'changed' WHERE sort = 1");
    QVector<CDtaEmotion> again;
    // The row with sort = 1 is the first, so the change has to show in first(): still NO from the
    // cache, then "changed" once the table is read again.
    ASSERT_TRUE(CTblEmotion::instance()->getEmotionsBy("default", &again, false));
    EXPECT_EQ(again.first().tooltip, "NO");
    ASSERT_TRUE(CTblEmotion::instance()->getEmotionsBy("default", &again, true));
    EXPECT_EQ(again.first().tooltip, "changed");

    // One by id: found, and a missing id leaves the record as it was.
    CDtaEmotion one;
    ASSERT_TRUE(CTblEmotion::instance()->getEmotionBy("default", rows[8].id, &one, false));
    EXPECT_EQ(one.tooltip, QStringLiteral("囧"));
    EXPECT_EQ(one.groupname, "default");
    CDtaEmotion untouched;
    untouched.tooltip = "sentinel";
    EXPECT_FALSE(CTblEmotion::instance()->getEmotionBy("default", 9999, &untouched, false));
    EXPECT_EQ(untouched.tooltip, "sentinel");
    EXPECT_EQ(untouched.id, 0);
}

TEST_F(Database, AnEmptyGroupIsCachedAndAFailedReadChangesNothing) {
    QVector<CDtaEmotion> rows(1);
    // Not cached yet, so this reads the table even without reload; finding no row counts as
    // success. The apostrophe in the name would break a statement that had it pasted in unescaped.
    ASSERT_TRUE(CTblEmotion::instance()->getEmotionsBy("nobody's group", &rows, false));
    EXPECT_TRUE(rows.isEmpty());
    // The table is gone, yet the empty group comes from memory.
    sqlite("DROP TABLE emotion");
    rows.resize(1);
    EXPECT_TRUE(CTblEmotion::instance()->getEmotionsBy("nobody's group", &rows, false));
    EXPECT_TRUE(rows.isEmpty());
    // A reload fails: false, logged, the caller's vector untouched.
    CapturedMessages log;
    rows.resize(2);
    EXPECT_FALSE(CTblEmotion::instance()->getEmotionsBy("nobody's group", &rows, true));
    EXPECT_EQ(rows.size(), 2);
    EXPECT_TRUE(anyStartsWith(log, "get emotion fail.", "no such table"));
    CDtaEmotion one;
    one.tooltip = "sentinel";
    EXPECT_FALSE(CTblEmotion::instance()->getEmotionBy("another group", 1, &one, true));
    EXPECT_EQ(one.tooltip, "sentinel");
}

// --- invitees ----------------------------------------------------------------------------

TEST_F(Database, InviteesAreKeptPerUserOnceAndWrittenTogetherAtTheEnd) {
    TblMeetingee* table = TblMeetingee::instance();
    // Nothing waits yet: no statement, the file untouched.
    const auto before = fs::last_write_time(file());
    CapturedMessages quiet;
    // Nothing waits only if the tests before this one left no pair unsaved: the accessor outlives
    // them, so a test that adds pairs has to end with a save() that succeeds.
    EXPECT_TRUE(table->save());
    EXPECT_EQ(fs::last_write_time(file()), before);
    EXPECT_EQ(count("meetingee"), 0);

    // Rows written by an earlier run, one of them twice, are read sorted and once each.
    sqlite(
        "INSERT INTO meetingee (username, meetingee) VALUES ('ann', 'zed@x.org'), ('ann', 'bob@x.org'), "
        "('ann', 'zed@x.org'), ('carl', 'c@x.org')");
    QVector<CDtaMeeingee> ann;
    ASSERT_TRUE(table->getMeetingeesOf("ann", &ann, false));
    EXPECT_EQ(addresses(ann), (QStringList{"ann/bob@x.org", "ann/zed@x.org"}));
    const QStringList firstId = sqlite("SELECT MIN(id) FROM meetingee WHERE meetingee = 'zed@x.org'");
    EXPECT_EQ(ann[1].id, firstId.value(0).toInt()) << "the first of the duplicates is kept";

    struct Case {
        const char* what;
        QString user;
        QVector<CDtaMeeingee> given;
        QStringList added;
    };
    const Case cases[] = {
        {"one address twice in one call",
         "ann",
         {pair("ann", "new@x.org"), pair("ann", "new@x.org")},
         {"ann/new@x.org"}},
        {"the same address in a second call", "ann", {pair("ann", "new@x.org")}, {}},
        {"an address read from the table", "ann", {pair("ann", "bob@x.org")}, {}},
        {"a case variant is a new pair", "ann", {pair("ann", "New@x.org")}, {"ann/New@x.org"}},
        {"the same address of another user", "dora", {pair("dora", "new@x.org")}, {"dora/new@x.org"}},
        {"nothing", "dora", {}, {}},
        {"values that look like SQL",
         "eve",
         {pair("eve", "'; DROP TABLE meetingee; --"), pair("eve", "o'neil\"@x.org"),
          pair("eve", "100%_@x.org")},
         {"eve/'; DROP TABLE meetingee; --", "eve/o'neil\"@x.org", "eve/100%_@x.org"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(addresses(table->insertMeetingee(c.user, c.given)), c.added);
    }
    // Without a reload the answer joins both sources: the rows read from the table come first,
    // sorted, and the new pairs follow in the order they were added.
    ASSERT_TRUE(table->getMeetingeesOf("ann", &ann, false));
    EXPECT_EQ(addresses(ann),
              (QStringList{"ann/bob@x.org", "ann/zed@x.org", "ann/new@x.org", "ann/New@x.org"}));
    EXPECT_EQ(count("meetingee"), 4) << "nothing is written before save()";

    // One unit for the pairs of three users, read back by sqlite3 with the SQL-like values.
    ASSERT_TRUE(table->save());
    // The four rows put in by hand have ids 1 to 4, so id > 4 leaves the six from save(); ordering
    // by id shows the order in which they were written.
    EXPECT_EQ(sqlite("SELECT username || '/' || meetingee FROM meetingee WHERE id > 4 ORDER BY id"),
              (QStringList{"ann/new@x.org", "ann/New@x.org", "dora/new@x.org",
                           "eve/'; DROP TABLE meetingee; --", "eve/o'neil\"@x.org", "eve/100%_@x.org"}));
    QVector<CDtaMeeingee> eve;
    // Read from the table again, the addresses come sorted by character code, not in the order
    // added: the apostrophe is 39, the digit 1 is 49 and the letter o is 111, so 100%_ moves ahead
    // of o'neil.
    ASSERT_TRUE(table->getMeetingeesOf("eve", &eve, true));
    EXPECT_EQ(addresses(eve),
              (QStringList{"eve/'; DROP TABLE meetingee; --", "eve/100%_@x.org", "eve/o'neil\"@x.org"}));
    // Written once: a second save writes nothing again.
    EXPECT_TRUE(table->save());
    EXPECT_EQ(count("meetingee"), 10);
}

TEST_F(Database, ARejectedRowWritesNoPairAndTheyAllWaitForTheNextSave) {
    TblMeetingee* table = TblMeetingee::instance();
    sqlite(
        "CREATE TRIGGER refuse BEFORE INSERT ON meetingee WHEN NEW.meetingee = 'bad@x.org' "
        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    // The refused pair is the second of three, so that one good pair stands before it and one, of
    // another user, after it; both have to share its fate.
    table->insertMeetingee("fred", {pair("fred", "a@x.org"), pair("fred", "bad@x.org")});
    table->insertMeetingee("gina", {pair("gina", "g@x.org")});
    CapturedMessages log;
    EXPECT_FALSE(table->save());
    EXPECT_TRUE(anyStartsWith(log, "save meetings fail.", "refused by the test"));
    EXPECT_TRUE(anyStartsWith(log, "save meetings fail.",
                              "INSERT INTO meetingee (username, meetingee) VALUES (?, ?)"));
    EXPECT_EQ(count("meetingee"), 0) << "no row of the statement is written";

    sqlite("DROP TRIGGER refuse");
    // No pair is given again between the two calls: the failed save() has kept the three waiting,
    // in their order.
    EXPECT_TRUE(table->save());
    EXPECT_EQ(sqlite("SELECT username || '/' || meetingee FROM meetingee ORDER BY id"),
              (QStringList{"fred/a@x.org", "fred/bad@x.org", "gina/g@x.org"}));
}

TEST_F(Database, ManyPairsAreWrittenInSeveralStatementsOfOneUnit) {
    TblMeetingee* table = TblMeetingee::instance();
    QVector<CDtaMeeingee> many;
    // Two full statements and a third of 7 pairs.
    const int n = TblMeetingee::kPairsPerStatement * 2 + 7;
    for (int i = 0; i < n; ++i) many.push_back(pair("hugo", QStringLiteral("h%1@x.org").arg(i)));
    ASSERT_EQ(table->insertMeetingee("hugo", many).size(), n);
    // The last row is refused: the earlier statements are undone too.
    sqlite(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON meetingee WHEN NEW.meetingee = 'h%1@x.org' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")
               .arg(n - 1));
    CapturedMessages log;
    // The refused row, h(n - 1), is the last of the third statement. By itself its failure would
    // undo that statement only; a count of 0 shows that the first two were rolled back with it.
    EXPECT_FALSE(table->save());
    EXPECT_EQ(count("meetingee"), 0);
    sqlite("DROP TRIGGER refuse");
    EXPECT_TRUE(table->save());
    EXPECT_EQ(count("meetingee"), n);
}

// --- the upgrade row ---------------------------------------------------------------------

TEST_F(Database, TheUpgradeRowIsReadAndWrittenWithBoundValues) {
    tbUpgrade* row = tbUpgrade::instance();
    // Starts as the opposite of the delivered value, so that false can only come from the row.
    bool flag = true;
    ASSERT_TRUE(row->getPromptData(flag));
    EXPECT_FALSE(flag) << "delivered with 0";
    ASSERT_TRUE(row->setPromptData(true));
    EXPECT_EQ(sqlite("SELECT promptUpgrade FROM upgrade"), QStringList{"1"});
    ASSERT_TRUE(row->setPromptData(false));
    EXPECT_EQ(sqlite("SELECT promptUpgrade FROM upgrade"), QStringList{"0"});

    ASSERT_TRUE(row->setLastVersion("3.9.1.30901"));
    // Pasted into the statement, this text would close the quotes and bring in a WHERE of its own;
    // bound, it is stored as it stands.
    ASSERT_TRUE(row->setLastNoPromptVersion("x' WHERE 1; --"));
    EXPECT_EQ(sqlite("SELECT LastVersion || '|' || LastNoPromptVersion FROM upgrade"),
              QStringList{"3.9.1.30901|x' WHERE 1; --"});
    ASSERT_TRUE(row->setLastVersion(""));
    // An empty version is stored as text of length 0, not as NULL; with NULL the || would give
    // NULL and no line would be left to compare.
    EXPECT_EQ(sqlite("SELECT typeof(LastVersion) || ':' || length(LastVersion) FROM upgrade"),
              QStringList{"text:0"});
    QString version = "kept";
    ASSERT_TRUE(row->getLastVersion(version));
    EXPECT_EQ(version, "");
    ASSERT_TRUE(row->getLastNoPromptVersion(version));
    EXPECT_EQ(version, "x' WHERE 1; --");

    // Two rows: the last one returned wins.
    sqlite("INSERT INTO upgrade VALUES (1, 'second', 'second')");
    ASSERT_TRUE(row->getPromptData(flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(row->getLastVersion(version));
    EXPECT_EQ(version, "second");

    // No row: true, the arguments as they were.
    sqlite("DELETE FROM upgrade");
    flag = true;
    version = "kept";
    EXPECT_TRUE(row->getPromptData(flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(row->getLastVersion(version));
    EXPECT_TRUE(row->getLastNoPromptVersion(version));
    EXPECT_EQ(version, "kept");
}

TEST_F(Database, AReadOnlyFileRefusesTheWriteWithTheDriversText) {
    CKorvaniDb::instance()->close();
    // The program's folder stays the user's to write (a build tree): the database is looked
    // for there, not in the user's folders.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    // The folder too, since SQLite keeps its rollback journal beside the database while it writes.
    ASSERT_EQ(chmod(dir_.file("database").c_str(), 0555), 0);
    ASSERT_EQ(chmod(file().c_str(), 0444), 0);
    // Root writes whatever the mode says; the checks of an ordinary user are made by giving
    // this thread another file-system user for the test's span (capabilities go with it).
    const bool root = geteuid() == 0;
    // setfsuid changes the calling thread only, so the database calls up to the change back have
    // to be made on this thread.
    if (root) setfsuid(65534);
    CapturedMessages log;
    // The results are kept and checked later: an ASSERT here would return with the other user and
    // the restricted modes still in place.
    const bool opened = CKorvaniDb::instance()->open();
    const bool written = tbUpgrade::instance()->setLastVersion("1.0");
    QString version = "kept";
    const bool read = tbUpgrade::instance()->getLastVersion(version);
    CKorvaniDb::instance()->close();
    // Set back before the chmod, as only the owner or root may change a mode. The folder needs its
    // write bit again for the file in it to be deleted; the file's own mode does not matter for
    // that.
    if (root) setfsuid(0);
    chmod(dir_.file("database").c_str(), 0755);
    EXPECT_TRUE(opened) << "a read-only file opens for reading";
    EXPECT_FALSE(written);
    EXPECT_TRUE(anyStartsWith(log, "set lastVersion failed.", "readonly database"))
        << log.messages.join('\n').toStdString();
    EXPECT_TRUE(read);
    EXPECT_EQ(version, "");
}

}  // namespace
