/*
 * Answers emoticon lookups from a per-group memory of the emotion table and goes to the database
 * on a miss or a forced reload. The lookup by id runs on top of the group lookup, so both share
 * that memory and asking for one id loads its whole group.
 */
#include "app/TblEmotion.h"

#include <QDebug>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/KorvaniDb.h"

class CTblEmotionPrivate {
public:
    // Group name -> its rows in `sort` order.
    QMap<QString, QVector<CDtaEmotion>> cache;
};

CTblEmotion* CTblEmotion::instance() {
    static CTblEmotion table;
    return &table;
}

CTblEmotion::CTblEmotion() : d(new CTblEmotionPrivate) {}

CTblEmotion::~CTblEmotion() {
    delete d;
}

bool CTblEmotion::getEmotionsBy(const QString& group, QVector<CDtaEmotion>* out, bool reload) {
    if (!reload) {
        auto cached = d->cache.constFind(group);
        if (cached != d->cache.constEnd()) {
            *out = cached.value();
            return true;
        }
    }
    QSqlQuery query(*CKorvaniDb::instance()->get());
    query.prepare(QStringLiteral("SELECT id, qrc_path, tooltip FROM emotion WHERE groupname = ? ORDER BY sort ASC"));
    query.addBindValue(group);
    if (!query.exec()) {
        qDebug() << "get emotion fail." << query.lastError().text();
        return false;
    }
    // Reached only after the query ran, so a failure leaves the caller's list and the cached group
    // as they were.
    out->clear();
    while (query.next()) {
        CDtaEmotion row;
        row.id = query.value(0).toInt();
        row.groupname = group;
        row.qrc_path = query.value(1).toString();
        row.tooltip = query.value(2).toString();
        out->push_back(row);
    }
    // Stored even when no row came: an unknown group costs one query and then answers true with an
    // empty list.
    d->cache.insert(group, *out);
    return true;
}

bool CTblEmotion::getEmotionBy(const QString& group, int id, CDtaEmotion* out, bool reload) {
    QVector<CDtaEmotion> rows;
    if (!getEmotionsBy(group, &rows, reload)) return false;
    for (const CDtaEmotion& row : rows) {
        if (row.id == id) {
            *out = row;
            return true;
        }
    }
    return false;
}
