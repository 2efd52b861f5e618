#include "t5/TblT5Device.h"

#include "t5/T5Log.h"
#include "t5/T5Shell.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace T5 {

namespace {

// A query on the shell's database connection; false (logged) when none is open. The table is
// created when it is missing; AUTOINCREMENT keeps each new Id above every earlier one, also
// after the newest row was deleted, so the order by Id is the order of registration.
bool openQuery(T5Shell* shell, QSqlQuery* query) {
    QSqlDatabase* db = shell ? shell->korvaniDb() : nullptr;
    if (!db || !db->isOpen()) {
        qCDebug(lcT5) << "t5device: no open database";
        return false;
    }
    *query = QSqlQuery(*db);
    if (!query->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t5device ("
                                    "Id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT, t5id INTEGER)"))) {
        qCDebug(lcT5) << "create t5device fail." << query->lastError().text();
        return false;
    }
    return true;
}

// A null name would bind as SQL NULL, which "username = ?" never matches, while the cache
// takes it for the empty name: a row stored under it could never be read back.
QString boundName(const QString& userName) {
    return userName.isNull() ? QStringLiteral("") : userName;
}

}  // namespace

TblT5Device* TblT5Device::instance() {
    static TblT5Device table;
    return &table;
}

void TblT5Device::setShell(T5Shell* shell) {
    shell_ = shell;
}

void TblT5Device::resetCache() {
    cache_.clear();
}

const QVector<T5DeviceTblInfo>* TblT5Device::entryOf(const QString& userName) {
    auto it = cache_.constFind(userName);
    if (it == cache_.constEnd()) {
        QVector<T5DeviceTblInfo> rows;
        if (!getDevicesOf(userName, rows, true)) return nullptr;
        it = cache_.constFind(userName);
    }
    return &it.value();
}

bool TblT5Device::isExist(const QString& userName, int t5id) {
    const QVector<T5DeviceTblInfo>* rows = entryOf(userName);
    if (!rows) return false;
    return std::any_of(rows->begin(), rows->end(),
                       [t5id](const T5DeviceTblInfo& r) { return r.t5id == t5id; });
}

bool TblT5Device::getDevicesOf(const QString& userName, QVector<T5DeviceTblInfo>& rows, bool reload) {
    if (!reload) {
        const auto it = cache_.constFind(userName);
        if (it != cache_.constEnd()) {
            rows = it.value();
            return true;
        }
    }
    QSqlQuery query;
    if (!openQuery(shell_, &query)) return false;
    query.prepare(QStringLiteral("SELECT Id, t5id FROM t5device WHERE username = ? ORDER BY Id DESC"));
    query.addBindValue(boundName(userName));
    if (!query.exec()) {
        qCDebug(lcT5) << "get T5Device fail." << query.lastError().text();
        return false;
    }
    rows.clear();
    while (query.next()) rows.push_back({query.value(0).toInt(), query.value(1).toInt(), userName});
    if (rows.isEmpty()) return false;
    cache_.insert(userName, rows);
    return true;
}

bool TblT5Device::removeDevice(const QString& userName, int t5id) {
    if (!entryOf(userName)) return false;
    QSqlQuery query;
    if (!openQuery(shell_, &query)) return false;
    query.prepare(QStringLiteral("DELETE FROM t5device WHERE username = ? AND t5id = ?"));
    query.addBindValue(boundName(userName));
    query.addBindValue(t5id);
    if (!query.exec()) {
        qCDebug(lcT5) << "remvoe T5Device fail." << query.lastError().text();
        return false;
    }
    // Only now: a failed delete must not hide rows that the table still holds.
    QVector<T5DeviceTblInfo>& rows = cache_[userName];
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [t5id](const T5DeviceTblInfo& r) { return r.t5id == t5id; }),
        rows.end());
    return true;
}

void TblT5Device::insertDevice(const QString& userName, int t5id) {
    QVector<T5DeviceTblInfo> scratch;
    if (isExist(userName, t5id)) {
        qCDebug(lcT5) << "insert T5Device refused, already registered:" << userName << t5id;
    } else {
        QSqlQuery query;
        if (openQuery(shell_, &query)) {
            query.prepare(QStringLiteral("INSERT INTO t5device (username, t5id) VALUES (?, ?)"));
            query.addBindValue(boundName(userName));
            query.addBindValue(t5id);
            if (!query.exec()) qCDebug(lcT5) << "insert T5Device fail." << query.lastError().text();
        }
    }
    getDevicesOf(userName, scratch, true);
}

}  // namespace T5
