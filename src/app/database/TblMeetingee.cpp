/*
 * Keeps each user's invitee pairs in two maps in memory, one that answers reads and one of pairs
 * still to be written. New pairs enter both at once, and save() empties the second only after the
 * database has accepted everything. The destructor writes nothing, so pairs added after the last
 * successful save() are lost at exit.
 */
#include "app/database/TblMeetingee.h"

#include <QDebug>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

#include "app/database/CachedTableRead.h"
#include "app/database/KorvaniDb.h"

class TblMeetingeePrivate {
public:
    // Runs one INSERT of `pairs` (at most kPairsPerStatement); false, logged, on failure.
    static bool insert(QSqlDatabase& db, const QVector<CDtaMeeingee>& pairs);

    // Per user: the pairs added since start-up and not yet written.
    QMap<QString, QVector<CDtaMeeingee>> pending;
    // Per user: the pairs read from the table and those added since.
    QMap<QString, QVector<CDtaMeeingee>> known;
};

namespace {

// A null text is bound as SQL NULL; the table keeps texts.
QString text(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
}

}  // namespace

bool TblMeetingeePrivate::insert(QSqlDatabase& db, const QVector<CDtaMeeingee>& pairs) {
    QStringList rows;
    // One placeholder group per pair: three pairs give "(?, ?), (?, ?), (?, ?)" and need six bound
    // values.
    for (int i = 0; i < pairs.size(); ++i) rows << QStringLiteral("(?, ?)");
    const QString statement = QStringLiteral("INSERT INTO meetingee (username, meetingee) VALUES ") +
                              rows.join(QStringLiteral(", "));
    QSqlQuery query(db);
    bool ok = query.prepare(statement);
    if (ok) {
        // Binding is by position, so name and address must alternate in the column order of the
        // statement.
        for (const CDtaMeeingee& pair : pairs) {
            query.addBindValue(text(pair.username));
            query.addBindValue(text(pair.meetingee));
        }
        ok = query.exec();
    }
    if (!ok) qDebug() << "save meetings fail." << query.lastError().text() << "," << statement;
    return ok;
}

TblMeetingee* TblMeetingee::instance() {
    static TblMeetingee table;
    return &table;
}

TblMeetingee::TblMeetingee() : d(new TblMeetingeePrivate) {}

TblMeetingee::~TblMeetingee() {
    delete d;
}

bool TblMeetingee::getMeetingeesOf(const QString& user, QVector<CDtaMeeingee>* out, bool reload) {
    // A pair the table holds twice comes out once, with the first one's id.
    return readCached(d->known, user, out, reload,
                      "SELECT id, meetingee FROM meetingee WHERE username = ? ORDER BY meetingee ASC",
                      "get meetings fail.", [&user, out](const QSqlQuery& query, CDtaMeeingee* pair) {
                          pair->id = query.value(0).toInt();
                          pair->username = user;
                          pair->meetingee = query.value(1).toString();
                          // readCached clears the caller's list and then appends each accepted
                          // record to it, so here it holds exactly the rows taken so far.
                          return !out->contains(*pair);
                      });
}

QVector<CDtaMeeingee> TblMeetingee::insertMeetingee(const QString& user, const QVector<CDtaMeeingee>& pairs) {
    QVector<CDtaMeeingee> added;
    auto known = d->known.find(user);
    const QVector<CDtaMeeingee> waiting = d->pending.value(user);
    for (const CDtaMeeingee& pair : pairs) {
        // The waiting pairs are checked as well because a reload replaces the known list with the
        // table's rows, which lack them. A pair repeated within one call is caught by the known
        // list, which grows as the loop runs.
        if ((known != d->known.end() && known->contains(pair)) || waiting.contains(pair)) continue;
        added.push_back(pair);
        if (known == d->known.end()) known = d->known.insert(user, {});
        known->push_back(pair);
    }
    if (!added.isEmpty()) d->pending[user] += added;
    return added;
}

bool TblMeetingee::save() {
    QVector<CDtaMeeingee> all;
    for (const QVector<CDtaMeeingee>& pairs : qAsConst(d->pending)) all += pairs;
    if (all.isEmpty()) return true;

    QSqlDatabase& db = *CKorvaniDb::instance()->get();
    // SQLite applies a single INSERT entirely or not at all, so only several need a transaction:
    // 400 pairs go in one statement, 401 in two, of 400 and 1.
    const bool several = all.size() > kPairsPerStatement;
    if (several && !db.transaction()) {
        qDebug() << "save meetings fail." << db.lastError().text();
        return false;
    }
    for (int from = 0; from < all.size(); from += kPairsPerStatement) {
        if (!TblMeetingeePrivate::insert(db, all.mid(from, kPairsPerStatement))) {
            if (several) db.rollback();
            // Leaves before the waiting pairs are cleared, so the next save() tries all of them
            // again.
            return false;
        }
    }
    if (several && !db.commit()) {
        qDebug() << "save meetings fail." << db.lastError().text();
        db.rollback();
        return false;
    }
    // Written: a later save() must not write them again.
    d->pending.clear();
    return true;
}
