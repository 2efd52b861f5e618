/*
 * Serves emoticon rows by group, or one row by group and id, through the shared cached read. The
 * id lookup goes through the group lookup, so both fill and use the same cache.
 */
#include "app/database/TblEmotion.h"

#include <QMap>
#include <QVariant>

#include "app/database/CachedTableRead.h"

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
    return readCached(d->cache, group, out, reload,
                      "SELECT id, qrc_path, tooltip FROM emotion WHERE groupname = ? ORDER BY sort ASC",
                      "get emotion fail.", [&group](const QSqlQuery& query, CDtaEmotion* row) {
                          // The numbers follow the SELECT list: 0 id, 1 qrc_path, 2 tooltip. The
                          // group is not selected, as the bound key already gives it.
                          row->id = query.value(0).toInt();
                          row->groupname = group;
                          row->qrc_path = query.value(1).toString();
                          row->tooltip = query.value(2).toString();
                          return true;
                      });
}

bool CTblEmotion::getEmotionBy(const QString& group, int id, CDtaEmotion* out, bool reload) {
    // A local list receives the group, so the caller's record changes only on a match.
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
