// The read that the table accessors of the local database share: the rows of one key (a
// group, a user), kept in memory per key until a read with reload. Main thread only.
#pragma once

#include <QDebug>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVector>

#include "app/database/KorvaniDb.h"

// Unless `reload`, the kept rows of `key` when there are any (an empty list too). Otherwise
// runs `statement` with `key` bound, builds each row with `make(query, &record)` (which
// answers whether the record joins the list) and keeps the list. False, `out` and `kept`
// unchanged, `failure` and the driver's text logged, when the statement fails.
template <class Record, class Make>
bool readCached(QMap<QString, QVector<Record>>& kept, const QString& key, QVector<Record>* out, bool reload,
                const char* statement, const char* failure, Make make) {
    if (!reload) {
        auto found = kept.constFind(key);
        if (found != kept.constEnd()) {
            *out = found.value();
            return true;
        }
    }
    QSqlQuery query(*CKorvaniDb::instance()->get());
    query.prepare(QLatin1String(statement));
    query.addBindValue(key);
    if (!query.exec()) {
        qDebug() << failure << query.lastError().text();
        return false;
    }
    out->clear();
    while (query.next()) {
        Record record;
        if (make(query, &record)) out->push_back(record);
    }
    kept.insert(key, *out);
    return true;
}
