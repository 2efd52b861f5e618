/*
 * Keeps a SQLite table of contacts per account in step with the server. A successful sign-in opens
 * the account's file and starts a paged sync; each page is stored in one transaction, after which
 * the next page is asked or, once a short page ends the list, the presence of the stored contacts.
 * The cursor, page index, failure count and count of outstanding pages are shared by the request,
 * retry and answer paths. The cached statements belong to the current connection and must go
 * before it is replaced. Results reach the rest of the program as signals, sent after the table
 * was written.
 */
#include "im/ImTblDevice.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <string>
#include <utility>

#include "im/ImBizService.h"
#include "im/ImShell.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/ProgramFolders.h"

namespace {

// Every page of the contact list asks for this many entries; a shorter page is the last.
constexpr uint32_t kPageSize = 100;
// Every box of the sign-in and kick handling is queued at this level.
constexpr int kBoxLevel = 2;

// USERID is the primary key, so a second insert of the same id fails instead of adding a row;
// storePage() therefore looks the id up first and chooses between update and insert.
const char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS CONTACTS ("
    "USERID INTEGER PRIMARY KEY NOT NULL, "
    "EMAIL TEXT NOT NULL, "
    "FIRSTNAME TEXT, "
    "LASTNAME TEXT, "
    "REMAKNAME TEXT, "
    "TIMESTAMP INTEGER NOT NULL, "
    "FSTATE INTEGER NOT NULL, "
    "USTATE INTEGER NOT NULL, "
    "LASTMSG TEXT, "
    "NEWMSGCOUNT INTEGER NOT NULL, "
    "NEWMSGTIME INTEGER NOT NULL, "
    "IS_HIDE INTEGER NOT NULL)";
// The statements a page and a presence answer run once per row. Their values are bound by
// name: positional binding makes up a placeholder name for every value it binds, which costs
// more than the statement itself. The four columns that are always written the same are
// bound once, when the statement is prepared.
const char kExists[] = "SELECT 1 FROM CONTACTS WHERE USERID = :id";
// The name :id stands twice, so one bound value both selects the row and is written back to it.
// The constant columns are part of the update too: a contact the server sends again has its last
// message, unread count and hidden flag reset.
const char kUpdate[] =
    "UPDATE CONTACTS SET USERID = :id, EMAIL = CAST(:email AS TEXT), FIRSTNAME = CAST(:first AS TEXT), "
    "LASTNAME = CAST(:last AS TEXT), REMAKNAME = CAST(:remark AS TEXT), TIMESTAMP = :stamp, "
    "FSTATE = :fstate, USTATE = :ustate, LASTMSG = :lastmsg, NEWMSGCOUNT = :count, NEWMSGTIME = :time, "
    "IS_HIDE = :hide WHERE USERID = :id";
const char kInsert[] =
    "INSERT INTO CONTACTS (USERID, EMAIL, FIRSTNAME, LASTNAME, REMAKNAME, TIMESTAMP, FSTATE, USTATE, "
    "LASTMSG, NEWMSGCOUNT, NEWMSGTIME, IS_HIDE) "
    "VALUES (:id, CAST(:email AS TEXT), CAST(:first AS TEXT), CAST(:last AS TEXT), CAST(:remark AS TEXT), "
    ":stamp, :fstate, :ustate, :lastmsg, :count, :time, :hide)";
// An id that is not in the table matches no row, and the statement still succeeds; presence for an
// unknown contact adds nothing.
const char kSetState[] = "UPDATE CONTACTS SET USTATE = :ustate WHERE USERID = :id";

// The placeholder names, made once.
struct Names {
    const QString id = QStringLiteral(":id");
    const QString email = QStringLiteral(":email");
    const QString first = QStringLiteral(":first");
    const QString last = QStringLiteral(":last");
    const QString remark = QStringLiteral(":remark");
    const QString stamp = QStringLiteral(":stamp");
    const QString fstate = QStringLiteral(":fstate");
    const QString ustate = QStringLiteral(":ustate");
    const QString lastmsg = QStringLiteral(":lastmsg");
    const QString count = QStringLiteral(":count");
    const QString time = QStringLiteral(":time");
    const QString hide = QStringLiteral(":hide");
};
const Names& names() {
    static const Names n;
    return n;
}

const QString& emptyText() {
    static const QString empty = QLatin1String("");
    return empty;
}

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isUtf8(const std::string& s) {
    // Read as unsigned, because a plain char may be signed and bytes from 0x80 up would then turn
    // into large values when widened to uint32_t.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        uint32_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        // The smallest code point that really needs this many bytes. The bytes C0 80 decode to 0,
        // which is below 0x80, so that overlong form is refused, while E2 82 AC gives 0x20AC,
        // above 0x800, and passes.
        uint32_t least;
        if ((c & 0xE0) == 0xC0) {
            len = 2, least = 0x80, c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, least = 0x800, c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, least = 0x10000, c &= 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot begin a character.
            return false;
        }
        // Checked before the continuation bytes are read, so a text cut off inside a character is
        // refused without reading past its end. As i is below n here, the subtraction cannot wrap.
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // The range can only be judged on the assembled value: ED A0 80 is well formed byte by
        // byte but gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000, just past the last
        // code point.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// A text field of a message for a CAST(.. AS TEXT) placeholder, never null (a null would be
// bound as NULL). Well-formed UTF-8 goes in as its bytes, which SQLite keeps as they are;
// bound as a string, Qt's driver would convert it to UTF-16 and SQLite back again. Anything
// else is decoded first, its faults replaced.
QVariant text(const std::string& utf8) {
    if (utf8.empty()) return emptyText();
    if (isUtf8(utf8)) return QByteArray(utf8.data(), int(utf8.size()));
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}

// SQLite keeps 64-bit signed integers; the unsigned ids and timestamps of the protocol are
// stored with the same 64 bits and read back unchanged.
QVariant id64(uint64_t value) {
    // The largest unsigned value, for example, is stored as -1, and the cast back to uint64_t
    // gives it again.
    return QVariant(qint64(value));
}

// The columns that every written contact gets the same: an empty last message, no unread
// messages, not hidden.
void bindConstants(QSqlQuery& q) {
    const Names& n = names();
    q.bindValue(n.lastmsg, emptyText());
    q.bindValue(n.count, 0);
    q.bindValue(n.time, 0);
    q.bindValue(n.hide, 0);
}

// The columns that come from the server.
void bindContact(QSqlQuery& q, const Im::User::FriendInfo& info) {
    // Bound values stay with a statement from one run to the next, so each column that differs
    // between contacts has to be bound here every time; one left out would be written with the
    // previous contact's value.
    const Names& n = names();
    q.bindValue(n.id, id64(info.userid()));
    q.bindValue(n.email, text(info.email()));
    q.bindValue(n.first, text(info.firstname()));
    q.bindValue(n.last, text(info.lastname()));
    q.bindValue(n.remark, text(info.remarkname()));
    q.bindValue(n.stamp, id64(info.timestamp()));
    q.bindValue(n.fstate, int32_t(info.fstate()));
    q.bindValue(n.ustate, int32_t(info.ustate()));
}

// Called from box replies, which run long after the box was queued, so the shell is looked up
// afresh and may be gone by then. With closeBoxes the boxes still waiting are dropped after the
// sign-out, and their replies do not run.
void signOut(bool keepCredentials, bool closeBoxes) {
    Im::ImShell* shell = Im::ImShell::instance();
    if (!shell) return;
    shell->logout(keepCredentials);
    if (closeBoxes) shell->clearAll();
}

}  // namespace

ImTblDevice* ImTblDevice::s_instance = nullptr;

// Created on first use. The check takes no lock, so the first call must not race another one.
ImTblDevice* ImTblDevice::instance() {
    if (!s_instance) s_instance = new ImTblDevice;
    return s_instance;
}

ImTblDevice::ImTblDevice() : QObject(nullptr) {
    // A queued connection finds its argument types by name, so both are registered under the
    // spelling used in the signals, the map's without a space after the comma.
    qRegisterMetaType<Im::ImUserStateType>("Im::ImUserStateType");
    qRegisterMetaType<QMap<long, Im::ImUserStateType>>("QMap<long,Im::ImUserStateType>");
    // One failure leads to one repeat. Starting the timer while it runs restarts it, so two
    // repeats are never pending at once.
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &ImTblDevice::requestPage);
}

// The new delays count from the next failure on; a wait already running keeps its length. The
// first is the wait after the second failure in a row, since the first failure is repeated without
// waiting.
void ImTblDevice::setPageRetryDelays(int firstMs, int maxMs) {
    retryFirstMs_ = firstMs;
    retryMaxMs_ = maxMs;
}

ImTblDevice::~ImTblDevice() = default;

// ---- Reading -----------------------------------------------------------------------------

QList<Im::ImContactDetailMsg> ImTblDevice::getALLContantsDetailMsg() {
    QList<Im::ImContactDetailMsg> contacts;
    // A closed database gives an empty list, as a failed query does.
    if (!database.isOpen()) return contacts;
    QSqlQuery q(database);
    q.setForwardOnly(true);
    // The texts come out as their stored UTF-8 bytes and are decoded here once: read as text,
    // Qt's driver has SQLite convert each one to UTF-16 and then copies it again.
    if (!q.prepare(
            QStringLiteral("SELECT USERID, CAST(EMAIL AS BLOB), CAST(FIRSTNAME AS BLOB), "
                           "CAST(LASTNAME AS BLOB), CAST(REMAKNAME AS BLOB), TIMESTAMP, FSTATE, USTATE, "
                           "CAST(LASTMSG AS BLOB), NEWMSGCOUNT, NEWMSGTIME, IS_HIDE FROM CONTACTS "
                           "WHERE FSTATE = 1 OR FSTATE = 3")) ||
        !q.exec()) {
        qDebug() << "getALLContantsDetailMsg failed:" << q.lastError().text();
        return contacts;
    }
    const auto textAt = [&q](int column) {
        const QByteArray utf8 = q.value(column).toByteArray();
        return QString::fromUtf8(utf8.constData(), utf8.size());
    };
    // The columns are read by position, so 0 to 11 must follow the order of the SELECT list; a
    // column inserted there shifts all the numbers after it.
    while (q.next()) {
        Im::ImContactDetailMsg c;
        c.userId = q.value(0).toLongLong();
        c.email = textAt(1);
        c.firstName = textAt(2);
        c.lastName = textAt(3);
        c.remarkName = textAt(4);
        c.timestamp = q.value(5).toLongLong();
        c.fState = q.value(6).toInt();
        c.uState = q.value(7).toInt();
        c.lastMsg = textAt(8);
        c.newMsgCount = q.value(9).toLongLong();
        c.newMsgTime = q.value(10).toLongLong();
        c.isHide = q.value(11).toLongLong();
        contacts.append(std::move(c));
    }
    return contacts;
}

int ImTblDevice::getLinkmanCount(bool registeredOnly) {
    if (!database.isOpen()) return 0;
    QSqlQuery q(database);
    q.setForwardOnly(true);
    // The FSTATE condition is the same as in getALLContantsDetailMsg(), so the plain count equals
    // the length of that list; changing one means changing the other. The registered count also
    // leaves out rows whose USTATE is -1.
    const QString sql = registeredOnly ? QStringLiteral(
                                             "SELECT COUNT(*) AS COUNT_CONTACTS FROM CONTACTS "
                                             "WHERE (FSTATE = 1 OR FSTATE = 3) AND USTATE != -1")
                                       : QStringLiteral(
                                             "SELECT COUNT(*) AS COUNT_CONTACTS FROM CONTACTS "
                                             "WHERE FSTATE = 1 OR FSTATE = 3");
    if (!q.prepare(sql) || !q.exec()) {
        qDebug() << "getLinkmanCount failed:" << q.lastError().text();
        return 0;
    }
    int count = 0;
    while (q.next()) count += q.value(QStringLiteral("COUNT_CONTACTS")).toInt();
    return count;
}

// Keeps a failed query apart from an empty table: nullopt means the cursor is unknown, and callers
// then start no sync, while 0 is a usable cursor that asks from the beginning.
std::optional<int64_t> ImTblDevice::getMaxTimeStamp() {
    QSqlQuery q(database);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT MAX(TIMESTAMP) FROM CONTACTS")) || !q.exec() || !q.next()) {
        qDebug() << "getMaxTimeStamp failed:" << q.lastError().text();
        return std::nullopt;
    }
    // MAX over no rows is NULL, which reads as 0.
    return int64_t(q.value(0).toLongLong());
}

// False means either no such row or a failed lookup. In storePage() a failed lookup of a contact
// that does exist leads to an insert, which the primary key refuses, so the page is rolled back
// instead of being stored wrongly.
bool ImTblDevice::existUserID(long userId) {
    QSqlQuery* q = prepared(existQuery_, kExists);
    if (!q) return false;
    q->bindValue(names().id, qint64(userId));
    if (!q->exec()) {
        qDebug() << "existUserID failed:" << userId << q->lastError().text();
        return false;
    }
    const bool found = q->next();
    // A found row leaves the statement open; without one it has already ended.
    if (found) q->finish();
    return found;
}

// ---- Writing -----------------------------------------------------------------------------

QSqlQuery* ImTblDevice::prepared(std::unique_ptr<QSqlQuery>& slot, const char* sql,
                                 void (*bindOnce)(QSqlQuery&)) {
    // The slot is filled only after a successful prepare, so a failed one is tried again at the
    // next call. The returned pointer still belongs to the slot and is good until
    // releaseDatabase(). Values bound by bindOnce survive every later run, which is why once is
    // enough.
    if (!slot) {
        auto q = std::make_unique<QSqlQuery>(database);
        q->setForwardOnly(true);
        if (!q->prepare(QString::fromLatin1(sql))) {
            qDebug() << "prepare failed:" << sql << q->lastError().text();
            return nullptr;
        }
        if (bindOnce) bindOnce(*q);
        slot = std::move(q);
    }
    return slot.get();
}

// Statements go first and the handle last, because each statement holds on to the connection. A
// newly added slot needs its reset here as well, or it would go on using the previous account's
// file.
void ImTblDevice::releaseDatabase() {
    existQuery_.reset();
    updateQuery_.reset();
    insertQuery_.reset();
    stateQuery_.reset();
    database = QSqlDatabase();
}

// The SQL text matters only while the slot is empty, so a slot must always be used with the same
// statement. True means that the statement ran, not that a row matched: updating an absent id also
// succeeds.
bool ImTblDevice::writeContact(std::unique_ptr<QSqlQuery>& slot, const char* sql,
                               const Im::User::FriendInfo& info, const char* what) {
    QSqlQuery* q = prepared(slot, sql, bindConstants);
    if (!q) return false;
    bindContact(*q, info);
    if (!q->exec()) {
        qDebug() << what << "failed:" << info.userid() << q->lastError().text();
        return false;
    }
    return true;
}

bool ImTblDevice::updateLinkman(const Im::User::FriendInfo& info) {
    return writeContact(updateQuery_, kUpdate, info, "updateLinkman");
}

bool ImTblDevice::inertNewLinkman(const Im::User::FriendInfo& info) {
    return writeContact(insertQuery_, kInsert, info, "inertNewLinkman");
}

// Deleting an id that has no row counts as success.
bool ImTblDevice::deleteFriendByUserID(long userId) {
    QSqlQuery q(database);
    if (!q.prepare(QStringLiteral("DELETE FROM CONTACTS WHERE USERID = ?"))) {
        qDebug() << "deleteFriendByUserID failed:" << userId << q.lastError().text();
        return false;
    }
    q.addBindValue(qint64(userId));
    if (!q.exec()) {
        qDebug() << "deleteFriendByUserID failed:" << userId << q.lastError().text();
        return false;
    }
    return true;
}

bool ImTblDevice::modifyRemarkNameInDBByUserId(QString remarkName, long userId) {
    QSqlQuery q(database);
    const QString sql = QStringLiteral("UPDATE CONTACTS SET REMAKNAME = ? WHERE USERID = ?");
    if (!database.isOpen() || !q.prepare(sql)) {
        qDebug() << "modifyRemarkNameInDBByUserId failed:" << sql << userId << q.lastError().text();
        return false;
    }
    q.addBindValue(remarkName.isNull() ? emptyText() : remarkName);
    q.addBindValue(qint64(userId));
    if (!q.exec()) {
        qDebug() << "modifyRemarkNameInDBByUserId failed:" << sql << userId << q.lastError().text();
        return false;
    }
    // Sent only after the write succeeded, so a listener that reads the table again finds the new
    // name.
    emit modifyRemarkNameByUserId(remarkName, userId);
    return true;
}

// ---- Opening and synchronising -----------------------------------------------------------

bool ImTblDevice::createDB(QString path, QString connectionName) {
    // The previous handle and its statements go first, so the connection of the same name
    // can be replaced without queries still pointing into it.
    releaseDatabase();
    // addDatabase() would otherwise replace the connection under the same name with a warning, for
    // instance when the same account signs in twice in one run.
    if (QSqlDatabase::contains(connectionName)) QSqlDatabase::removeDatabase(connectionName);
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    database.setDatabaseName(path);
    if (!database.open()) {
        qDebug() << "open contact dataBase failed" << database.lastError().text();
        return false;
    }
    return true;
}

bool ImTblDevice::createContanctsTable() {
    QSqlQuery q(database);
    if (!q.prepare(QString::fromLatin1(kCreateTable)) || !q.exec()) {
        qDebug() << "createContanctsTable failed:" << q.lastError().text();
        return false;
    }
    return true;
}

// The file name doubles as the connection name: account 42 gets contacts_42.db for both. A known
// file continues from its newest stored timestamp with type 0; a new one gets its table, the
// import of old contacts and a sync from 0 with type 1.
void ImTblDevice::openContactStore() {
    // Only the numeric account id goes into the file name.
    const QString fileName = QStringLiteral("contacts_%1.db").arg(Im::ImShell::accountUserId());
    const std::string folderPath = platform::joinPath(platform::besideProgramDir(), "database");
    if (!platform::makeDirs(folderPath)) qDebug() << "cannot create the database folder";
    const QString folder = QString::fromStdString(folderPath);
    const QString path = folder + QLatin1Char('/') + fileName;

    // This has to be settled before createDB(), because opening a missing SQLite file creates it,
    // and a new store would then pass for an existing one without a table.
    bool found = false;
    for (const QString& entry : QDir(folder).entryList()) {
        qDebug() << "database entry:" << entry;
        if (entry == fileName) found = true;
    }
    if (found) {
        if (!createDB(path, fileName)) return;
        const std::optional<int64_t> cursor = getMaxTimeStamp();
        // Without a cursor no sync starts, rather than one from 0 over a table that could not be
        // read.
        if (!cursor) return;
        startSync(*cursor, 0);
        return;
    }
    if (!createDB(path, fileName)) return;
    createContanctsTable();
    // Reached only when the account's file is new, so a later sign-in that finds the file does not
    // import again. The import request is handed over before the first page is asked.
    checkOldVersionLinkman();
    startSync(0, 1);
}

// The cursor stays fixed for the whole run, even though each stored page may raise the table's
// newest timestamp: the page index counts within the list that belongs to this cursor, and moving
// it midway would shift the pages.
void ImTblDevice::startSync(int64_t timestamp, uint32_t type) {
    syncTimestamp = timestamp;
    syncIndex = 0;
    syncType = type;
    failedPages_ = 0;
    // A repeat still waiting from the previous run would otherwise fire later and ask for a page
    // of the new run a second time.
    retryTimer_.stop();
    requestPage();
}

void ImTblDevice::requestPage() {
    // Only a request that was accepted counts as outstanding; slot_getFriendList() takes one off
    // for each answer.
    if (ImBizService::instance()->getFriendList(uint64_t(syncTimestamp), syncIndex, kPageSize, syncType))
        ++pagesAsked_;
}

bool ImTblDevice::flushFriendList() {
    // Read before anything is changed, so a failure here leaves a running sync as it was.
    const std::optional<int64_t> cursor = getMaxTimeStamp();
    if (!cursor) return false;
    startSync(*cursor, 0);
    return true;
}

void ImTblDevice::repeatPage() {
    // The first repeat goes out at once; a page that keeps failing waits longer each time.
    if (++failedPages_ == 1) {
        requestPage();
    } else {
        // With a first delay of 1000 and a limit of 5000, the second failure waits 1000, the third
        // 2000, the fourth 4000 and the fifth 5000, since 8000 is cut to the limit. The loop stops
        // doubling once the limit is reached, so a long row of failures does not make the number
        // grow further.
        int delay = retryFirstMs_;
        for (int i = 2; i < failedPages_ && delay < retryMaxMs_; ++i) delay *= 2;
        retryTimer_.start(std::min(delay, retryMaxMs_));
    }
}

bool ImTblDevice::storePage(const Im::User::FriendGetListRsp& rsp) {
    // One transaction makes the page all or nothing, and spares SQLite a separate commit to disk
    // for every contact.
    if (!database.transaction()) {
        qDebug() << "contact page not stored: the transaction did not begin:" << database.lastError().text();
        return false;
    }
    for (const Im::User::FriendInfo& info : rsp.info()) {
        const long id = long(info.userid());
        // The lookup runs in the same transaction and sees rows written moments ago, so a contact
        // that comes twice in a page is inserted first and then updated, and the later entry wins.
        if (existUserID(id) ? updateLinkman(info) : inertNewLinkman(info)) continue;
        qDebug() << "contact page not stored: contact" << info.userid() << "could not be written";
        rollBack("contact page");
        return false;
    }
    if (!database.commit()) {
        qDebug() << "contact page not stored: the commit failed:" << database.lastError().text();
        rollBack("contact page");
        return false;
    }
    return true;
}

void ImTblDevice::rollBack(const char* what) {
    // A commit refused (a lock held elsewhere) leaves the transaction open; every later write
    // would go into it and be lost with it.
    if (!database.rollback()) qDebug() << what << "not rolled back:" << database.lastError().text();
}

void ImTblDevice::slot_getFriendList(bool sucess, Im::User::FriendGetListRsp& rsp) {
    // With no page outstanding there is nothing to repeat; going on would send a request that no
    // sync is waiting for.
    if (!sucess && pagesAsked_ == 0) {
        qDebug() << "friend list failure for no page asked on this connection, dropped";
        return;
    }
    // Only failures are turned away at zero. A successful answer is still stored then, and this
    // check keeps the count from falling below zero.
    if (pagesAsked_ > 0) --pagesAsked_;
    if (!sucess) {
        qDebug() << "slot_getFriendList failed";
        repeatPage();
        return;
    }
    // A page stored in part is not stored: the cursor must not pass a contact that is missing,
    // so the whole page is asked again, as a page whose answer failed.
    if (!storePage(rsp)) {
        repeatPage();
        return;
    }
    // The count is of failures in a row, so a stored page lets the next failure be repeated at
    // once again.
    failedPages_ = 0;
    // A page of 99 ends the list, one of 100 does not. With exactly 200 contacts, pages 0 and 1
    // are full and the empty page 2 ends the sync.
    if (uint32_t(rsp.info_size()) < kPageSize) {
        queryUserState();
        return;
    }
    ++syncIndex;
    requestPage();
}

bool ImTblDevice::queryUserState() {
    QSqlQuery q(database);
    q.setForwardOnly(true);
    // Contacts with a negative USTATE are not asked about; these include the -1 rows that
    // getLinkmanCount() leaves out of its registered count.
    if (!q.prepare(QStringLiteral("SELECT USERID FROM CONTACTS WHERE USTATE >= 0")) || !q.exec()) {
        qDebug() << "queryUserState failed:" << q.lastError().text();
        return false;
    }
    QList<uint64_t> ids;
    while (q.next()) ids.append(uint64_t(q.value(0).toLongLong()));
    // The ids are copied out and the read is ended before the request goes out, so no open read on
    // this table is left when the answer is written to it.
    q.finish();
    ImBizService::instance()->getUserState(ids);
    return true;
}

void ImTblDevice::storeUserStates(const Im::User::UserStateInfos& rsp,
                                  QMap<long, Im::ImUserStateType>* changed) {
    // Unlike a contact page, presence is stored as far as it goes: one failed row is logged and
    // the rest continue, as no cursor depends on it.
    const bool began = database.transaction();
    if (!began)
        qDebug() << "presence not stored: the transaction did not begin:" << database.lastError().text();
    for (const Im::User::UserStateInfo& info : rsp.info()) {
        // Filled before any write and even without a transaction, so listeners learn the new state
        // although it could not be stored. If a user comes twice, the last state stays.
        if (changed) changed->insert(long(info.userid()), Im::ImUserStateType(info.ustate()));
        if (!began) continue;
        QSqlQuery* q = prepared(stateQuery_, kSetState);
        bool ok = false;
        if (q) {
            q->bindValue(names().ustate, int32_t(info.ustate()));
            q->bindValue(names().id, id64(info.userid()));
            ok = q->exec();
        }
        if (!ok) qDebug() << "sql_update exec failed. userStateInfo.userid(): " << info.userid();
    }
    if (began && !database.commit()) {
        qDebug() << "presence not stored: the commit failed:" << database.lastError().text();
        rollBack("presence");
    }
}

void ImTblDevice::slot_getUserState(bool sucess, Im::User::UserStateInfos& rsp) {
    if (!sucess) {
        qDebug() << "void ImTblDevice::slot_getUserState failed";
        return;
    }
    storeUserStates(rsp, nullptr);
    // The last step of a sync, sent after the presence was written, so a listener reading the
    // table now gets contacts and states together.
    emit updateContantEnd();
}

void ImTblDevice::slot_userSyncState(bool sucess, Im::User::UserStateInfos& rsp) {
    if (!sucess) {
        qDebug() << "void ImTblDevice::slot_userSyncState failed";
        return;
    }
    // The map is a member and would otherwise still hold users from the previous notice, who would
    // be announced as changed again.
    stateMap.clear();
    storeUserStates(rsp, &stateMap);
    emit userStateChange(stateMap);
}

// ---- Deleting ----------------------------------------------------------------------------

bool ImTblDevice::deleterLinkmanUserId(long userId) {
    // Only asks the server; the local row stays until slot_modifyFriendRelation() gets a
    // favourable answer, so a refused deletion leaves the contact in the list.
    return ImBizService::instance()->modifyFriendRelation({uint64_t(userId)}, Im::Base::FRIEND_STATE_TYPE_2);
}

void ImTblDevice::slot_modifyFriendRelation(bool sucess, Im::User::FriendModRelationRsp& rsp,
                                            Im::Base::FriendStateType type) {
    if (!sucess) {
        qDebug() << "void ImTblDevice::slot_modifyFriendRelation failed";
        emit deleteLinkmanFailed();
        emit updateContantEnd();
        return;
    }
    if (type != Im::Base::FRIEND_STATE_TYPE_2 || rsp.userid_size() == 0) return;
    // The sizes are tested before the first elements are read, and the row is deleted only after
    // the server reported 0. One id is enough, because deleterLinkmanUserId() sends a single
    // contact.
    const bool deleted =
        rsp.result_size() > 0 && rsp.result(0) == 0 && deleteFriendByUserID(long(rsp.userid(0)));
    if (!deleted) emit deleteLinkmanFailed();
    emit updateContantEnd();
}

// ---- Sign-in, kick and migration -----------------------------------------------------------

void ImTblDevice::slot_userLogin(bool sucess, Im::User::UserLoginRsp rsp, bool reconnect) {
    qDebug() << "slot_userLogin sucess:" << sucess << "code:" << rsp.code();
    Im::ImShell* shell = Im::ImShell::instance();
    // Tested before the reconnect check, so the question is also asked when a reconnect meets this
    // code.
    if (rsp.code() == 257) {
        emit loginImSucess(false);
        if (!shell) return;
        shell->questionDIY(kBoxLevel, tr("Korvani"),
                           tr("该账号正在另外一个设备上开会，继续登录将使其退出会议，仍然要登录么？"),
                           tr("继续登录"), tr("退出"), [](int reply) {
                               // Captures nothing and fetches the service when it runs, since the
                               // answer may come much later. Reply 0 sends the log-in again with
                               // its last argument true; the other reply, which the close button
                               // gives too, signs out and forgets the password.
                               if (reply == 0) {
                                   ImBizService* biz = ImBizService::instance();
                                   biz->userLogin(QString::fromLatin1(biz->md5EncodeLoginPsd().c_str()),
                                                  Im::Base::DEVICE_TYPE_3, true);
                               } else {
                                   signOut(false, true);
                               }
                           });
        return;
    }
    // A reconnect keeps the open store and the sync state, and its failure brings up no box.
    if (reconnect) return;
    // Both are tested, because an unsuccessful answer may still carry code 0.
    if (rsp.code() != 0 || !sucess) {
        qDebug() << "slot_userLogin failed ! sucess:" << sucess << "code:" << rsp.code();
        emit loginImSucess(false);
        if (shell)
            shell->infomation(kBoxLevel, tr("Korvani"), tr("连接到服务器失败!"),
                              [](int) { signOut(false, false); });
        return;
    }
    emit loginImSucess(true);
    ImBizService::instance()->cancelFriendImportReq(false);
    // Must come before openContactStore(), which counts its first page: zeroed afterwards, a
    // failure of that page would be dropped as never asked and the sync would stop.
    pagesAsked_ = 0;
    openContactStore();
}

void ImTblDevice::slot_userKicked(bool sucess, Im::User::UserKickReq& rsp) {
    qDebug() << "slot_userKicked sucess:" << sucess;
    Im::ImShell* shell = Im::ImShell::instance();
    // After signing out, a further kick is ignored and queues no second box.
    if (!shell || !shell->isLogin()) return;
    if (rsp.code() != 0) {
        shell->infomation(kBoxLevel, tr("Korvani"), tr("未知错误"), [](int) { signOut(false, true); });
        return;
    }
    if (Im::ImShell::appIsInMeeting()) {
        // The flag is set first, so it is already in place when the meeting flow handles the
        // request to close.
        shell->setMeetingCloseFlag(true);
        shell->meetingCloseRequest();
    }
    // wallUs() counts microseconds and Qt wants milliseconds, hence the division. The time is
    // taken when the kick arrives, not when the box is finally shown or answered.
    const QString now =
        QDateTime::fromMSecsSinceEpoch(platform::clock().wallUs() / 1000).toString(QStringLiteral("hh:mm"));
    // Reply 0 signs out but keeps the credentials and the other boxes; the other reply forgets the
    // credentials and clears the boxes.
    shell->questionDIY(kBoxLevel, tr("Korvani"),
                       tr("你的账号于%1在另外一个设备登录。如非本人操作，请到Korvani官网修改密码.").arg(now),
                       tr("重新登录"), tr("退出"), [](int reply) { signOut(reply == 0, reply != 0); });
}

void ImTblDevice::checkOldVersionLinkman() {
    // Beside the program, where the old version kept it: the working directory of a client
    // started from the desktop is no place to look for a user's data.
    const QString path =
        QString::fromStdString(platform::joinPath(platform::besideProgramDir(), "KRVDesktop/Meetdat.db"));
    if (!QFileInfo::exists(path)) return;
    const QString name = QStringLiteral("oldDB");
    QList<Im::FriendImportInfo> infos;
    {
        // Every early return below leaves the connection registered, so a leftover is removed here
        // before the name is used again. The enclosing block destroys the handle and its query
        // before the removal further down, which needs both gone.
        if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        old.setDatabaseName(path);
        // Only read: the old file stays as it was.
        old.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!old.open()) {
            qDebug() << "open old dataBase failed" << old.lastError().text();
            return;
        }
        QSqlQuery q(old);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT F_NAME, F_NUMBER FROM TPHONE WHERE F_ACCOUNT = ?"))) {
            qDebug() << "checkOldVersionLinkman: " << q.lastError().text();
            return;
        }
        // The id is bound as a signed 32-bit number, so 3000000000 is looked up as -1294967296.
        q.addBindValue(int32_t(Im::ImShell::accountUserId()));
        if (!q.exec()) {
            qDebug() << "checkOldVersionLinkman: " << q.lastError().text();
            return;
        }
        while (q.next()) {
            Im::FriendImportInfo info;
            // The order is crossed on purpose of the target fields: column 1, F_NUMBER, becomes
            // the email and column 0, F_NAME, the remark name.
            info.email = q.value(1).toString();
            info.remarkName = q.value(0).toString();
            infos.append(info);
        }
    }
    // The false fetches the connection without opening it again, and the temporary handle is gone
    // by the end of the line, so the removal finds nothing using it.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    if (!infos.isEmpty()) ImBizService::instance()->friendImport(infos, true, false);
}
