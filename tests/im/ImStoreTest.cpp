// The contact store against service/servers/im_server.py, with its files read and seeded by
// Debian's sqlite3 program: opening the store at sign-in (file, table, migration of the old
// version's list, the page it asks first), the paged synchronisation and the presence query
// that ends it, rows written verbatim and rewritten whole, presence pushes, deletes, remark
// names, and what the sign-in answer and the server's kick notice lead to. Pages are handed to
// the store's slot by the test; the requests the store makes are judged by the server. The
// first test must stay first: it is about the store before any sign-in of the process.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTime>

#include <string>
#include <vector>

#include "im/ImServiceSupport.h"
#include "im/ImTblDevice.h"
#include "platform/Clock.h"

using namespace std::chrono_literals;
using imtest::spinFor;
using imtest::spinUntil;
using kvtest::jsonField;
using kvtest::jsonNumber;

namespace {

constexpr const char* kAbcDigest = "900150983cd24fb0d6963f7d28e17f72";

const char kSchema[] =
    "CREATE TABLE CONTACTS (USERID INTEGER PRIMARY KEY NOT NULL, EMAIL TEXT NOT NULL, FIRSTNAME TEXT, "
    "LASTNAME TEXT, REMAKNAME TEXT, TIMESTAMP INTEGER NOT NULL, FSTATE INTEGER NOT NULL, USTATE INTEGER NOT "
    "NULL, LASTMSG TEXT, NEWMSGCOUNT INTEGER NOT NULL, NEWMSGTIME INTEGER NOT NULL, IS_HIDE INTEGER NOT "
    "NULL);";

struct Contact {
    uint64_t id;
    const char* email;  // null: the field is absent
    const char* first;
    const char* last;
    const char* remark;
    uint64_t timestamp;
    int fstate;
    int ustate;
};

Im::User::FriendGetListRsp page(const std::vector<Contact>& contacts) {
    Im::User::FriendGetListRsp rsp;
    rsp.set_index(0);
    for (const Contact& c : contacts) {
        Im::User::FriendInfo* info = rsp.add_info();
        info->set_userid(c.id);
        if (c.email) info->set_email(c.email);
        info->set_firstname(c.first);
        info->set_lastname(c.last);
        info->set_remarkname(c.remark);
        info->set_timestamp(c.timestamp);
        info->set_fstate(c.fstate);
        info->set_ustate(c.ustate);
    }
    return rsp;
}

// `count` contacts from `firstId` on; every tenth is not a registered user.
Im::User::FriendGetListRsp numbered(uint64_t firstId, int count) {
    std::vector<Contact> contacts;
    for (int i = 0; i < count; ++i) {
        const uint64_t id = firstId + uint64_t(i);
        contacts.push_back(
            {id, "c@example.org", "F", "L", "R", 1000 + id, 1, id % 10 == 0 ? -1 : int(id % 3)});
    }
    return page(contacts);
}

std::string pageFields(uint64_t timestamp, int index, int ftype) {
    return R"({"op": "expect", "command": 522, "fields": {"timestamp": )" + std::to_string(timestamp) +
           R"(, "index": )" + std::to_string(index) + R"(, "num": 100, "ftype": )" + std::to_string(ftype) +
           "}}";
}

QByteArray readAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ImStore : public imtest::ImServiceTest {
protected:
    void SetUp() override {
        ImServiceTest::SetUp();
        if (HasFatalFailure()) return;
        // The pages are the test's to hand over: page requests stay unanswered, and their
        // time-out lies beyond the whole run, so no late repeat reaches a later test.
        biz()->microservice()->setTimeoutTime(120000);
        ASSERT_TRUE(order(R"({"op": "rule", "command": 522, "action": "none"})"));
        ASSERT_TRUE(order(R"({"op": "rule", "command": 270, "action": "none"})"));
        ImTblDevice* s = store();
        QObject::connect(s, &ImTblDevice::loginImSucess, &context_, [this](bool ok) {
            events.push_back(ok ? "loginImSucess(true)" : "loginImSucess(false)");
        });
        QObject::connect(s, &ImTblDevice::updateContantEnd, &context_,
                         [this] { events.push_back("updateContantEnd"); });
        QObject::connect(s, &ImTblDevice::deleteLinkmanFailed, &context_,
                         [this] { events.push_back("deleteLinkmanFailed"); });
        QObject::connect(s, &ImTblDevice::userStateChange, &context_,
                         [this](QMap<long, Im::ImUserStateType> m) { stateChanges.push_back(m); });
        QObject::connect(s, &ImTblDevice::modifyRemarkNameByUserId, &context_, [this](QString name, long id) {
            events.push_back("modifyRemarkNameByUserId(" + name.toStdString() + ", " + std::to_string(id) +
                             ")");
        });
    }

    static ImTblDevice* store() { return ImTblDevice::instance(); }

    // Signs in and waits for the store's request of page 0.
    ::testing::AssertionResult signInAndWaitForPage() {
        const size_t pages = requests(522).size();
        auto signedIn = signIn(serverLogin());
        if (!signedIn) return signedIn;
        if (!waitRequests(522, pages + 1))
            return ::testing::AssertionFailure() << "no page was asked\n" << peer().transcript();
        return ::testing::AssertionSuccess();
    }

    void feed(Im::User::FriendGetListRsp rsp, bool sucess = true) {
        store()->slot_getFriendList(sucess, rsp);
    }

    // Rows of the contacts file read by the sqlite3 program.
    QStringList sql(const QString& statement) { return sqlite(contactsFile(), {statement}); }

    // Seeds the contacts file of a user who signed in before.
    void seedContacts(const QString& statements) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(databaseDir())));
        sqlite(contactsFile(), {statements});
    }

    void makeOldDatabase() {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(exeDir().file("KRVDesktop"))));
        sqlite(
            exeDir().file("KRVDesktop/Meetdat.db"),
            {".read " + QString::fromStdString(kvtest::sourceDir() + "/tests/fixtures/im/old_contacts.sql")});
    }

    // Has the sqlite3 program hold a read lock on the contacts file until letGo(holder), so
    // that no commit of the store can take the file. Qt's driver waits 5 s for a lock before
    // a commit gives up; this one stays, so the store's connection gives up after 100 ms.
    ::testing::AssertionResult holdReadLock(QProcess& holder) {
        QSqlQuery pragma(QSqlDatabase::database(QStringLiteral("contacts_1001.db"), false));
        if (!pragma.exec(QStringLiteral("PRAGMA busy_timeout = 100")))
            return ::testing::AssertionFailure() << "the store's connection is not open";
        holder.start(QString::fromStdString(kvtest::findProgram("sqlite3")),
                     {QString::fromStdString(contactsFile())});
        if (!holder.waitForStarted(5000)) return ::testing::AssertionFailure() << "sqlite3 did not start";
        // The transaction keeps its read lock once the count is out.
        holder.write("BEGIN;\nSELECT COUNT(*) FROM CONTACTS;\n");
        if (!holder.waitForReadyRead(5000)) return ::testing::AssertionFailure() << "sqlite3 did not read";
        return ::testing::AssertionSuccess();
    }
    static ::testing::AssertionResult letGo(QProcess& holder) {
        if (holder.state() == QProcess::NotRunning) return ::testing::AssertionSuccess();
        holder.closeWriteChannel();  // the program ends at the end of its input
        if (holder.waitForFinished(5000)) return ::testing::AssertionSuccess();
        holder.kill();
        holder.waitForFinished(5000);
        return ::testing::AssertionFailure() << "sqlite3 did not end";
    }

    std::string lastCheck(int command) {
        const auto r = requests(command);
        return r.empty() ? "none" : jsonField(r.back(), "check");
    }

    std::vector<std::string> events;
    std::vector<QMap<long, Im::ImUserStateType>> stateChanges;

private:
    QObject context_;
};

TEST_F(ImStore, NothingIsReadBeforeTheFirstSignIn) {
    EXPECT_EQ(store()->getLinkmanCount(false), 0);
    EXPECT_EQ(store()->getLinkmanCount(true), 0);
    EXPECT_TRUE(store()->getALLContantsDetailMsg().isEmpty());
    EXPECT_FALSE(store()->flushFriendList());
    EXPECT_FALSE(store()->modifyRemarkNameInDBByUserId("x", 5));
    EXPECT_TRUE(events.empty());
}

TEST_F(ImStore, TheFirstSignInCreatesTheStoreAndMigratesTheOldList) {
    makeOldDatabase();
    const QByteArray old = readAll(exeDir().file("KRVDesktop/Meetdat.db"));
    ASSERT_FALSE(old.isEmpty());
    ASSERT_FALSE(QDir(QString::fromStdString(databaseDir())).exists());
    ASSERT_TRUE(order(R"({"op": "expect", "command": 512, "fields": {"force": true, "info": [
        {"email": "zhang.san@example.org", "remarkname": "张三", "mobilephone": "", "workphone": "",
         "homephone": "", "mainphone": "", "company": "", "duties": "", "birthday": ""},
        {"email": "bob@example.org", "remarkname": "O'Brien \"Bob\"", "mobilephone": "", "workphone": "",
         "homephone": "", "mainphone": "", "company": "", "duties": "", "birthday": ""}]}})"));
    ASSERT_TRUE(order(pageFields(0, 0, 1)));
    ASSERT_TRUE(signInAndWaitForPage());
    EXPECT_EQ(events, std::vector<std::string>{"loginImSucess(true)"});

    // The folder was made, the file and its table created.
    ASSERT_TRUE(QFile::exists(QString::fromStdString(contactsFile())));
    EXPECT_EQ(sqlite(contactsFile(), {".schema CONTACTS"}), QStringList{kSchema});
    EXPECT_EQ(
        sql("PRAGMA table_info(CONTACTS)"),
        QStringList({"0|USERID|INTEGER|1||1", "1|EMAIL|TEXT|1||0", "2|FIRSTNAME|TEXT|0||0",
                     "3|LASTNAME|TEXT|0||0", "4|REMAKNAME|TEXT|0||0", "5|TIMESTAMP|INTEGER|1||0",
                     "6|FSTATE|INTEGER|1||0", "7|USTATE|INTEGER|1||0", "8|LASTMSG|TEXT|0||0",
                     "9|NEWMSGCOUNT|INTEGER|1||0", "10|NEWMSGTIME|INTEGER|1||0", "11|IS_HIDE|INTEGER|1||0"}));

    // One import of the account's two entries, sent before page 0 was asked.
    const auto imports = requests(512);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(jsonField(imports[0], "check"), "ok") << imports[0];
    EXPECT_EQ(lastCheck(522), "ok") << peer().transcript();
    EXPECT_LT(jsonNumber(imports[0], "packet_id", 99), jsonNumber(requests(522)[0], "packet_id", -1));
    // The old file is only read.
    EXPECT_EQ(readAll(exeDir().file("KRVDesktop/Meetdat.db")), old);
}

TEST_F(ImStore, PagesAdvanceUntilAShortOneThenPresenceIsAsked) {
    ASSERT_TRUE(order(pageFields(0, 0, 1)));
    ASSERT_TRUE(signInAndWaitForPage());
    EXPECT_EQ(lastCheck(522), "ok");

    ASSERT_TRUE(order(pageFields(0, 1, 1)));
    feed(numbered(1, 100));
    ASSERT_TRUE(waitRequests(522, 2));
    EXPECT_EQ(lastCheck(522), "ok") << requests(522).back();

    // A failed page is asked again, the same index with the same cursor and type.
    ASSERT_TRUE(order(pageFields(0, 1, 1)));
    feed(Im::User::FriendGetListRsp(), false);
    ASSERT_TRUE(waitRequests(522, 3));
    EXPECT_EQ(lastCheck(522), "ok") << requests(522).back();
    EXPECT_TRUE(log.contains("slot_getFriendList failed"));

    ASSERT_TRUE(order(pageFields(0, 2, 1)));
    feed(numbered(101, 100));
    ASSERT_TRUE(waitRequests(522, 4));
    EXPECT_EQ(lastCheck(522), "ok") << requests(522).back();

    // The empty page ends the paging: the ids of registered contacts, in the table's order.
    std::string ids;
    for (int id = 1; id <= 200; ++id)
        if (id % 10 != 0) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    ASSERT_TRUE(order(R"({"op": "expect", "command": 270, "fields": {"userid": [)" + ids + "]}}"));
    ASSERT_TRUE(order(R"({"op": "rule", "command": 270, "body": {"info": [{"userid": 1, "ustate": 2},
                                                                          {"userid": 2, "ustate": 0}]}})"));
    feed(numbered(201, 0));
    ASSERT_TRUE(spinUntil([&] { return !events.empty() && events.back() == "updateContantEnd"; }))
        << peer().transcript();
    EXPECT_EQ(lastCheck(270), "ok") << requests(270).back();
    EXPECT_EQ(requests(522).size(), 4u);
    EXPECT_EQ(sql("SELECT USERID, USTATE FROM CONTACTS WHERE USERID <= 3"),
              QStringList({"1|2", "2|0", "3|0"}));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM CONTACTS"), QStringList{"200"});
    EXPECT_EQ(store()->getLinkmanCount(false), 200);
    EXPECT_EQ(store()->getLinkmanCount(true), 180);
}

// An answer that never parses must not have the page asked again at socket speed: the first
// repeat goes out at once, the next ones after delays that double up to the most, and an
// answer that reads or a new synchronisation starts over.
TEST_F(ImStore, APageThatKeepsFailingIsAskedAgainLessAndLessOften) {
    using std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;
    struct Restore {
        ~Restore() { ImTblDevice::instance()->setPageRetryDelays(1000, 60000); }
    } restore;
    store()->setPageRetryDelays(200, 400);
    ASSERT_TRUE(signInAndWaitForPage());
    size_t asked = requests(522).size();

    // Each failure, and how long the repeat must at least wait (0: at once).
    const int waits[] = {0, 200, 400, 400};
    for (int wait : waits) {
        const auto failed = Clock::now();
        feed(Im::User::FriendGetListRsp(), false);
        if (wait > 0) {
            EXPECT_FALSE(waitRequests(522, asked + 1, milliseconds(wait / 2))) << "repeated before " << wait;
        }
        ASSERT_TRUE(waitRequests(522, asked + 1)) << "no repeat after " << wait << " ms";
        // Qt's coarse timers may fire up to 5 % early.
        EXPECT_GE(Clock::now() - failed, milliseconds(wait * 9 / 10));
        ++asked;
    }

    // An answer that reads starts the count over: the next page's first failure repeats at once.
    feed(numbered(1, 100));
    ASSERT_TRUE(waitRequests(522, ++asked));
    feed(Im::User::FriendGetListRsp(), false);
    ASSERT_TRUE(waitRequests(522, ++asked, milliseconds(150)));

    // A new synchronisation drops the delayed repeat and asks for page 0 once.
    feed(Im::User::FriendGetListRsp(), false);
    ASSERT_TRUE(order(pageFields(1100, 0, 0)));  // the largest stored timestamp is 1000 + 100
    ASSERT_TRUE(store()->flushFriendList());
    ASSERT_TRUE(waitRequests(522, ++asked));
    EXPECT_EQ(lastCheck(522), "ok") << requests(522).back();
    EXPECT_FALSE(waitRequests(522, asked + 1, milliseconds(500))) << "the dropped repeat went out";
    feed(numbered(1, 0));
}

// A page asked before a new sign-in still times out on its own timer afterwards. That failure
// is no page of the new sign-in's synchronisation, which has ended: nothing is asked again.
// Taken as one, it asked for a page of a synchronisation that was over, and a test that
// counted the requests of its own re-syncs found one more.
TEST_F(ImStore, ATimeOutOfAPageAskedBeforeANewSignInAsksNothingAgain) {
    struct Restore {
        ~Restore() { ImBizService::instance()->microservice()->setTimeoutTime(120000); }
    } restore;
    QSignalSpy timedOut(biz()->microservice(), &NetworkService::sig_requestTimeout);
    biz()->microservice()->setTimeoutTime(3000);
    ASSERT_TRUE(signInAndWaitForPage());  // page 0, never answered: its time-out runs
    biz()->microservice()->setTimeoutTime(120000);
    ASSERT_TRUE(signInAndWaitForPage());
    feed(numbered(1, 0));  // the new synchronisation's one page ends it
    const size_t asked = requests(522).size();
    ASSERT_TRUE(spinUntil([&] { return !timedOut.isEmpty(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(barrier());
    EXPECT_EQ(requests(522).size(), asked) << requests(522).back();
}

// A page that cannot be stored whole is not stored at all and is asked again: committed in
// part, its later rows would carry the cursor (the largest stored timestamp) past the contact
// that failed, which would then come back only with a full resync. Each failure comes from
// outside the store: a trigger that refuses one row, or a read lock that the sqlite3 program
// holds so that the commit cannot take the file.
TEST_F(ImStore, APageNotStoredWholeIsAskedAgainAndStoredOnceTheStoreRecovers) {
    const QString seeded =
        QString::fromLatin1(kSchema) +
        "INSERT INTO CONTACTS VALUES (4, 'd@example.org', '', '', '', 20, 1, 1, '', 0, 0, 0);";
    struct Row {
        const char* name;
        QString seed;
        QString inject;  // run with the sqlite3 program before the page; "lock": a read lock held
        QString recover;
    };
    const Row rows[] = {
        {"insert refused", seeded,
         "CREATE TRIGGER refuse BEFORE INSERT ON CONTACTS WHEN NEW.USERID = 7 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         "DROP TRIGGER refuse;"},
        {"update refused",
         seeded + "INSERT INTO CONTACTS VALUES (7, 'g@example.org', '', '', 'old', 5, 1, 1, '', 0, 0, 0);",
         "CREATE TRIGGER refuse BEFORE UPDATE ON CONTACTS WHEN NEW.USERID = 7 "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         "DROP TRIGGER refuse;"},
        {"commit refused", seeded, "lock", ""},
    };
    // Contact 7 has the smallest timestamp of the page: stored without it, the page would move
    // the cursor from 20 to 40, past its 25.
    const Im::User::FriendGetListRsp answer = page({{5, "e@example.org", "", "", "E", 30, 1, 1},
                                                    {6, "f@example.org", "", "", "F", 40, 1, 1},
                                                    {7, "g@example.org", "", "", "G", 25, 1, 1}});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(QString::fromStdString(contactsFile()));
        seedContacts(r.seed);
        mark = peer().mark();
        log.clear();
        ASSERT_TRUE(order(pageFields(20, 0, 0)));
        ASSERT_TRUE(signInAndWaitForPage());
        // Written before the sign-in, so already in: what an earlier synchronisation asked.
        const size_t presence = requests(270).size();

        QProcess holder;
        if (r.inject == "lock") {
            ASSERT_TRUE(holdReadLock(holder));
        } else {
            sql(r.inject);
        }
        // The same page is asked again, at once (the first repeat).
        ASSERT_TRUE(order(pageFields(20, 0, 0)));
        feed(answer);
        ASSERT_TRUE(waitRequests(522, 2)) << peer().transcript();
        EXPECT_EQ(lastCheck(522), "ok") << requests(522).back();
        EXPECT_TRUE(log.contains("contact page not stored")) << log.all();
        EXPECT_EQ(requests(270).size(), presence) << "the synchronisation went on past the page";

        ASSERT_TRUE(letGo(holder));
        if (!r.recover.isEmpty()) sql(r.recover);
        // Nothing of the page was kept: the cursor has not moved.
        EXPECT_EQ(sql("SELECT MAX(TIMESTAMP), COUNT(*) FROM CONTACTS WHERE USERID IN (4, 5, 6)"),
                  QStringList{"20|1"});

        // The store has recovered: the answer to the repeat is stored whole, and the short
        // page ends the paging.
        feed(answer);
        ASSERT_TRUE(waitRequests(270, presence + 1)) << peer().transcript();
        EXPECT_EQ(requests(522).size(), 2u);
        EXPECT_EQ(sql("SELECT USERID, REMAKNAME, TIMESTAMP FROM CONTACTS ORDER BY USERID"),
                  QStringList({"4||20", "5|E|30", "6|F|40", "7|G|25"}));
        EXPECT_EQ(store()->getLinkmanCount(false), 4);
    }
}

// A presence push whose commit is refused is rolled back: left open, the transaction would
// take in every later write of the store, which the file would never see.
TEST_F(ImStore, APresenceCommitRefusedLeavesNoTransactionOpen) {
    ASSERT_TRUE(signInAndWaitForPage());
    feed(page({{5, "a@example.org", "", "", "", 1, 1, 1}}));
    QProcess holder;
    ASSERT_TRUE(holdReadLock(holder));
    ASSERT_TRUE(order(R"({"op": "send", "tag": "p1", "packets": [{"command": 272,
        "body": {"info": [{"userid": 5, "ustate": 2}]}}]})"));
    // Reported all the same, as a state that could not be stored is.
    ASSERT_TRUE(spinUntil([&] { return stateChanges.size() == 1; })) << peer().transcript();
    EXPECT_EQ(stateChanges[0], (QMap<long, Im::ImUserStateType>{{5, Im::IM_USER_IN_MEETING}}));
    EXPECT_TRUE(log.contains("presence not stored: the commit failed")) << log.all();
    ASSERT_TRUE(letGo(holder));

    EXPECT_TRUE(store()->modifyRemarkNameInDBByUserId("Bob", 5));
    EXPECT_EQ(sql("SELECT REMAKNAME, USTATE FROM CONTACTS WHERE USERID = 5"), QStringList{"Bob|1"});
}

TEST_F(ImStore, APresenceQueryWithoutRegisteredContactsIsSentEmpty) {
    ASSERT_TRUE(signInAndWaitForPage());
    ASSERT_TRUE(order(R"({"op": "expect", "command": 270, "fields": {}})"));
    ASSERT_TRUE(order(R"({"op": "rule", "command": 270, "body": {}})"));
    feed(page({{5, "a@example.org", "", "", "", 1, 1, -1}, {6, "b@example.org", "", "", "", 1, 1, -1}}));
    ASSERT_TRUE(spinUntil([&] { return !events.empty() && events.back() == "updateContantEnd"; }));
    EXPECT_EQ(lastCheck(270), "ok") << requests(270).back();
    EXPECT_EQ(store()->getLinkmanCount(true), 0);
}

TEST_F(ImStore, ALaterSignInFetchesFromTheLargestStoredTimestamp) {
    const QString create = QString::fromLatin1(kSchema);
    struct Row {
        const char* name;
        QString seed;
        bool fetches;
        uint64_t cursor;
    };
    const Row rows[] = {
        // Above 2^32: a cursor kept in 32 bits would be cut.
        {"stored rows",
         create + "INSERT INTO CONTACTS VALUES (5, 'a', '', '', '', 5, 1, 1, '', 0, 0, 0);"
                  "INSERT INTO CONTACTS VALUES (6, 'b', '', '', '', 1700000000123, 2, 1, '', 0, 0, 0);",
         true, 1700000000123ull},
        // Its low 32 bits are all ones: no stand-in for "cannot be read".
        {"stamp 2^32 - 1 + 2^32",
         create + "INSERT INTO CONTACTS VALUES (5, 'a', '', '', '', 8589934591, 1, 1, '', 0, 0, 0);", true,
         8589934591ull},
        {"empty table", create, true, 0},
        {"no table", "CREATE TABLE OTHER (X INTEGER);", false, 0},
    };
    makeOldDatabase();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(QString::fromStdString(contactsFile()));
        seedContacts(r.seed);
        mark = peer().mark();
        events.clear();
        if (r.fetches) {
            ASSERT_TRUE(order(pageFields(r.cursor, 0, 0)));
        }
        ASSERT_TRUE(signIn(serverLogin()));
        ASSERT_TRUE(barrier());
        EXPECT_EQ(events, std::vector<std::string>{"loginImSucess(true)"});
        // No migration: the user has signed in here before.
        EXPECT_TRUE(requests(512).empty());
        EXPECT_EQ(requests(522).size(), r.fetches ? 1u : 0u) << peer().transcript();
        if (r.fetches) {
            EXPECT_EQ(lastCheck(522), "ok") << requests(522).back();
        }
        // The same cursor for a refresh.
        if (r.fetches) {
            ASSERT_TRUE(order(pageFields(r.cursor, 0, 0)));
        }
        EXPECT_EQ(store()->flushFriendList(), r.fetches);
        ASSERT_TRUE(barrier());
        EXPECT_EQ(requests(522).size(), r.fetches ? 2u : 0u);
        if (r.fetches) {
            EXPECT_EQ(lastCheck(522), "ok") << requests(522).back();
        }
    }
}

TEST_F(ImStore, RowsAreStoredVerbatimAndARewrittenRowIsWrittenWhole) {
    ASSERT_TRUE(signInAndWaitForPage());
    feed(page({
        {5, "o'brien@example.org", "O'Brien", "\"Bob\"", "'); DROP TABLE CONTACTS;--", 10, 1, 1},
        {6, "zhang@example.org", "张", "伟", "老张 \xF0\x9F\x98\x80", 11, 3, -1},
        {7, nullptr, "", "", "", 12, 2, 0},
    }));
    sql("UPDATE CONTACTS SET LASTMSG = 'hi', NEWMSGCOUNT = 3, NEWMSGTIME = 99, IS_HIDE = 1");
    feed(page({{5, "o'brien@example.org", "O'Brien", "\"Bob\"", "Bobby", 20, 1, 2}}));

    const QString columns =
        "SELECT USERID, quote(EMAIL), quote(FIRSTNAME), quote(LASTNAME), quote(REMAKNAME), "
        "TIMESTAMP, FSTATE, USTATE, quote(LASTMSG), NEWMSGCOUNT, NEWMSGTIME, IS_HIDE "
        "FROM CONTACTS ORDER BY USERID";
    EXPECT_EQ(sql("SELECT DISTINCT typeof(EMAIL) || typeof(FIRSTNAME) || typeof(REMAKNAME) FROM CONTACTS"),
              QStringList{"texttexttext"});
    EXPECT_EQ(sql(columns), QStringList({
                                "5|'o''brien@example.org'|'O''Brien'|'\"Bob\"'|'Bobby'|20|1|2|''|0|0|0",
                                "6|'zhang@example.org'|'张'|'伟'|'老张 😀'|11|3|-1|'hi'|3|99|1",
                                "7|''|''|''|''|12|2|0|'hi'|3|99|1",
                            }));
    // Read the first page again: the rows of 6 and 7 are written whole once more.
    feed(page({{6, "zhang@example.org", "张", "伟", "'); DROP TABLE CONTACTS;--", 11, 3, -1}}));
    EXPECT_EQ(sql("SELECT quote(REMAKNAME), quote(LASTMSG), NEWMSGCOUNT FROM CONTACTS WHERE USERID = 6"),
              QStringList{"'''); DROP TABLE CONTACTS;--'|''|0"});

    // Bytes that are not UTF-8 are stored decoded, their faults replaced (U+FFFD is EF BF BD).
    feed(page({{8, "ab\xFF", "\xC3(", "", "", 13, 2, 0}}));
    EXPECT_EQ(sql("SELECT hex(EMAIL), hex(FIRSTNAME), typeof(EMAIL) FROM CONTACTS WHERE USERID = 8"),
              QStringList{"6162EFBFBD|EFBFBD28|text"});

    const QList<Im::ImContactDetailMsg> listed = store()->getALLContantsDetailMsg();
    ASSERT_EQ(listed.size(), 2);  // relation state 2 is not listed
    EXPECT_EQ(listed[0].userId, 5);
    EXPECT_EQ(listed[0].remarkName, "Bobby");
    EXPECT_EQ(listed[0].timestamp, 20);
    EXPECT_EQ(listed[0].uState, 2);
    EXPECT_EQ(listed[1].userId, 6);
    EXPECT_EQ(listed[1].firstName, "张");
    EXPECT_EQ(listed[1].lastName, "伟");
    EXPECT_EQ(listed[1].fState, 3);
    EXPECT_EQ(listed[1].uState, -1);
    EXPECT_EQ(listed[1].lastMsg, "");
    EXPECT_EQ(listed[1].newMsgCount, 0);
    EXPECT_EQ(store()->getLinkmanCount(false), 2);
    EXPECT_EQ(store()->getLinkmanCount(true), 1);
}

TEST_F(ImStore, APresencePushSetsStatesAndReportsEveryId) {
    ASSERT_TRUE(signInAndWaitForPage());
    feed(page({{5, "a@example.org", "", "", "", 1, 1, 1}, {6, "b@example.org", "", "", "", 1, 1, 1}}));
    ASSERT_TRUE(order(R"({"op": "send", "tag": "p1", "packets": [{"command": 272,
        "body": {"info": [{"userid": 5, "ustate": 0}, {"userid": 999, "ustate": 2}]}}]})"));
    ASSERT_TRUE(spinUntil([&] { return stateChanges.size() == 1; })) << peer().transcript();
    const QMap<long, Im::ImUserStateType> expected{{5, Im::IM_USER_OFFLINE}, {999, Im::IM_USER_IN_MEETING}};
    EXPECT_EQ(stateChanges[0], expected);
    EXPECT_EQ(sql("SELECT USERID, USTATE FROM CONTACTS ORDER BY USERID"), QStringList({"5|0", "6|1"}));
    EXPECT_EQ(store()->getALLContantsDetailMsg()[0].uState, 0);

    // A push whose header reports a failure changes nothing and reports nothing.
    ASSERT_TRUE(order(R"({"op": "send", "tag": "p2", "packets": [{"command": 272, "status": 1,
        "body": {"info": [{"userid": 6, "ustate": 0}]}}]})"));
    ASSERT_TRUE(spinUntil([&] { return log.contains("void ImTblDevice::slot_userSyncState failed"); }));
    EXPECT_EQ(stateChanges.size(), 1u);
    EXPECT_EQ(sql("SELECT USTATE FROM CONTACTS WHERE USERID = 6"), QStringList{"1"});
}

TEST_F(ImStore, ADeleteFollowsTheServersAnswer) {
    ASSERT_TRUE(signInAndWaitForPage());
    struct Row {
        const char* name;
        std::string answer;  // the reply rule of 516
        std::vector<std::string> events;
        bool gone;
    };
    const std::vector<Row> rows = {
        {"result 0", R"("body": {"userid": [5], "result": [0]})", {"updateContantEnd"}, true},
        {"result 1",
         R"("body": {"userid": [5], "result": [1]})",
         {"deleteLinkmanFailed", "updateContantEnd"},
         false},
        {"no results", R"("body": {"userid": [5]})", {"deleteLinkmanFailed", "updateContantEnd"}, false},
        {"refused",
         R"("status": 1, "body": {"userid": [5], "result": [0]})",
         {"deleteLinkmanFailed", "updateContantEnd"},
         false},
        {"no user ids", R"("body": {"result": [0]})", {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        feed(page({{5, "a@example.org", "", "", "", 1, 1, 1}}));
        events.clear();
        ASSERT_TRUE(order(R"({"op": "expect", "command": 516, "fields": {"userid": [5], "fstate": 2}})"));
        ASSERT_TRUE(order(R"({"op": "rule", "command": 516, )" + r.answer + "}"));
        ASSERT_TRUE(store()->deleterLinkmanUserId(5));
        ASSERT_TRUE(barrier());
        EXPECT_EQ(lastCheck(516), "ok") << requests(516).back();
        EXPECT_EQ(events, r.events);
        EXPECT_EQ(sql("SELECT COUNT(*) FROM CONTACTS WHERE USERID = 5"), QStringList{r.gone ? "0" : "1"});
    }
    // A relation answer for another state than "delete" leaves the store alone.
    feed(page({{5, "a@example.org", "", "", "", 1, 1, 1}}));
    events.clear();
    ASSERT_TRUE(order(R"({"op": "rule", "command": 516, "body": {"userid": [5], "result": [0]}})"));
    ASSERT_TRUE(biz()->modifyFriendRelation({5}, Im::Base::FRIEND_STATE_TYPE_1));
    ASSERT_TRUE(barrier());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(sql("SELECT COUNT(*) FROM CONTACTS WHERE USERID = 5"), QStringList{"1"});
}

TEST_F(ImStore, ARemarkNameIsStoredAndReported) {
    ASSERT_TRUE(signInAndWaitForPage());
    feed(page({{5, "a@example.org", "", "", "old", 1, 1, 1}}));
    events.clear();
    EXPECT_TRUE(store()->modifyRemarkNameInDBByUserId("老 'Bob'", 5));
    EXPECT_EQ(sql("SELECT REMAKNAME FROM CONTACTS WHERE USERID = 5"), QStringList{"老 'Bob'"});
    // A row that does not exist: nothing to change, and still reported.
    EXPECT_TRUE(store()->modifyRemarkNameInDBByUserId("nobody", 4242));
    EXPECT_EQ(events, std::vector<std::string>({"modifyRemarkNameByUserId(老 'Bob', 5)",
                                                "modifyRemarkNameByUserId(nobody, 4242)"}));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM CONTACTS"), QStringList{"1"});
}

// ---- Sign-in answers and kicks -------------------------------------------------------------

TEST_F(ImStore, TheSignInAnswerDecidesWhatFollows) {
    struct Row {
        const char* name;
        int code;
        bool sucess;
        bool reconnect;
        const char* box;  // the text of the box queued, or null for none
    };
    const QString elsewhere = "该账号正在另外一个设备上开会，继续登录将使其退出会议，仍然要登录么？";
    const Row rows[] = {
        {"in a meeting elsewhere", 257, true, false, "question"},
        {"in a meeting elsewhere, after a reconnection", 257, false, true, "question"},
        {"a reconnection", 0, true, true, nullptr},
        {"failed request", 0, false, false, "information"},
        {"refused", 1, true, false, "information"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        shell.clearRecord();
        events.clear();
        Im::User::UserLoginRsp rsp;
        rsp.set_code(r.code);
        store()->slot_userLogin(r.sucess, rsp, r.reconnect);
        if (!r.box) {
            EXPECT_TRUE(events.empty());
            EXPECT_TRUE(shell.calls.empty());
            continue;
        }
        EXPECT_EQ(events, std::vector<std::string>{"loginImSucess(false)"});
        ASSERT_EQ(shell.boxes.size(), 1u);
        const imtest::FakeImShell::Box& box = shell.boxes[0];
        EXPECT_EQ(box.kind, r.box);
        EXPECT_EQ(box.level, 2);
        EXPECT_EQ(box.title, "Korvani");
        if (r.code == 257) {
            EXPECT_EQ(box.text, elsewhere);
            EXPECT_EQ(box.first, "继续登录");
            EXPECT_EQ(box.second, "退出");
            // "退出" (or the window's close button) signs out, forgetting the password.
            shell.answer(1);
            EXPECT_EQ(shell.calls, std::vector<std::string>({"question", "logout(false)", "clearAll"}));
        } else {
            EXPECT_EQ(box.text, "连接到服务器失败!");
            shell.answer(0);
            EXPECT_EQ(shell.calls, std::vector<std::string>({"information", "logout(false)"}));
        }
    }

    // "继续登录" signs in again with force.
    shell.clearRecord();
    mark = peer().mark();
    Im::User::UserLoginRsp busy;
    busy.set_code(257);
    store()->slot_userLogin(true, busy, false);
    shell.setLoginParam(serverLogin());
    ASSERT_TRUE(order(R"({"op": "rule", "command": 256, "body": {"code": 257}})"));
    ASSERT_TRUE(order(R"({"op": "expect", "command": 256, "fields": {"token": ")" + std::string(kAbcDigest) +
                      R"(", "devicetype": 3, "force": true, "identifier": ")" + imtest::kServiceIdentifier +
                      R"("}})"));
    shell.answer(0);
    ASSERT_TRUE(waitRequests(256, 1));
    EXPECT_EQ(lastCheck(256), "ok") << requests(256).back();
    // The answer comes back through the same slot: asked again.
    ASSERT_TRUE(spinUntil([&] { return shell.boxes.size() == 2; }));
    EXPECT_EQ(shell.boxes[1].text, elsewhere);
}

TEST_F(ImStore, ASuccessfulSignInOpensTheStoreAndClearsTheImportCancel) {
    ASSERT_TRUE(signIn(serverLogin()));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(contactsFile())));
    mark = peer().mark();
    events.clear();
    biz()->cancelFriendImportReq(true);
    Im::User::UserLoginRsp ok;
    store()->slot_userLogin(true, ok, false);
    EXPECT_EQ(events, std::vector<std::string>{"loginImSucess(true)"});
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(contactsFile())));
    ASSERT_TRUE(waitRequests(522, 1));
    // The cancel flag is down: the next import is sent.
    Im::FriendImportInfo info;
    info.email = "x@example.org";
    EXPECT_TRUE(biz()->friendImport({info}, false, false));
    ASSERT_TRUE(waitRequests(512, 1));
}

// A kick pushed by the server, handled to its end.
class ImStoreKick : public ImStore {
protected:
    void kick(int code) {
        const std::string tag = "kick" + std::to_string(++kicks_);
        ASSERT_TRUE(order(R"({"op": "send", "tag": ")" + tag +
                          R"(", "packets": [{"command": 260, "body": {"code": )" + std::to_string(code) +
                          "}}]}"));
        ASSERT_TRUE(spinUntil([&] {
            for (const std::string& e : peer().events("sent", mark))
                if (jsonField(e, "tag") == tag) return true;
            return false;
        }));
        // The push was written before the barrier's answer, so it has been handled.
        ASSERT_TRUE(barrier());
    }

private:
    int kicks_ = 0;
};

TEST_F(ImStoreKick, AKickWhileNotSignedInIsIgnored) {
    ASSERT_TRUE(signIn(serverLogin()));
    ASSERT_TRUE(barrier());
    shell.clearRecord();
    shell.setLogin(false);
    kick(0);
    kick(3);
    EXPECT_TRUE(shell.calls.empty());
}

TEST_F(ImStoreKick, AKickWithAnErrorCodeSignsOutForgettingThePassword) {
    ASSERT_TRUE(signIn(serverLogin()));
    ASSERT_TRUE(barrier());
    shell.clearRecord();
    shell.setLogin(true);
    kick(3);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].kind, "information");
    EXPECT_EQ(shell.boxes[0].level, 2);
    EXPECT_EQ(shell.boxes[0].title, "Korvani");
    EXPECT_EQ(shell.boxes[0].text, "未知错误");
    shell.answer(0);
    EXPECT_EQ(shell.calls, std::vector<std::string>({"information", "logout(false)", "clearAll"}));
}

TEST_F(ImStoreKick, AKickInAMeetingClosesItThenAsksWithTheTime) {
    ASSERT_TRUE(signIn(serverLogin()));
    ASSERT_TRUE(barrier());
    // 09:05 local time, whatever the zone of the machine.
    platform::SyntheticClock clock;
    clock.setWallUs(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 42)).toMSecsSinceEpoch() * 1000);
    platform::setClock(&clock);
    const QString text = "你的账号于09:05在另外一个设备登录。如非本人操作，请到Korvani官网修改密码.";
    struct Row {
        const char* name;
        bool inMeeting;
        int answer;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"in a meeting, sign in again",
         true,
         0,
         {"setCloseFlag(true)", "closeRequest", "question", "logout(true)"}},
        {"in a meeting, quit",
         true,
         1,
         {"setCloseFlag(true)", "closeRequest", "question", "logout(false)", "clearAll"}},
        {"no meeting, sign in again", false, 0, {"question", "logout(true)"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        shell.clearRecord();
        shell.setLogin(true);
        shell.setInMeeting(r.inMeeting);
        kick(0);
        ASSERT_EQ(shell.boxes.size(), 1u);
        EXPECT_EQ(shell.boxes[0].kind, "question");
        EXPECT_EQ(shell.boxes[0].level, 2);
        EXPECT_EQ(shell.boxes[0].title, "Korvani");
        EXPECT_EQ(shell.boxes[0].text, text);
        EXPECT_EQ(shell.boxes[0].first, "重新登录");
        EXPECT_EQ(shell.boxes[0].second, "退出");
        shell.answer(r.answer);
        EXPECT_EQ(shell.calls, r.calls);
    }
    platform::setClock(nullptr);
}

}  // namespace
