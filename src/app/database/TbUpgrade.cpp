#include "app/database/TbUpgrade.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/database/KorvaniDb.h"

class tbUpgradePrivate {
public:
    // Runs `statement`; the value of the last row's first column goes to `last` (untouched
    // when no row came). False, logged after `failure`, when it fails.
    static bool read(const char* statement, const char* failure, QVariant* last);
    // read() into `out`, converted; `out` untouched when no row came.
    template <class T>
    static bool readInto(const char* statement, const char* failure, T& out) {
        QVariant last;
        if (!read(statement, failure, &last)) return false;
        if (last.isValid()) out = last.value<T>();
        return true;
    }
    // Runs `statement` with `value` bound; false, logged after `failure`, when it fails.
    static bool write(const char* statement, const char* failure, const QVariant& value);
};

bool tbUpgradePrivate::read(const char* statement, const char* failure, QVariant* last) {
    QSqlQuery query(*CKorvaniDb::instance()->get());
    if (!query.exec(QLatin1String(statement))) {
        qDebug() << failure << query.lastError().text();
        return false;
    }
    while (query.next()) *last = query.value(0);
    return true;
}

bool tbUpgradePrivate::write(const char* statement, const char* failure, const QVariant& value) {
    QSqlQuery query(*CKorvaniDb::instance()->get());
    bool ok = query.prepare(QLatin1String(statement));
    if (ok) {
        query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) qDebug() << failure << query.lastError().text();
    return ok;
}

namespace {

// A null text would be bound as SQL NULL; the table keeps texts.
QVariant text(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
}

}  // namespace

tbUpgrade* tbUpgrade::instance() {
    static tbUpgrade table;
    return &table;
}

tbUpgrade::tbUpgrade() : d(new tbUpgradePrivate) {}

tbUpgrade::~tbUpgrade() {
    delete d;
}

bool tbUpgrade::getPromptData(bool& flag) {
    return tbUpgradePrivate::readInto("select promptUpgrade from upgrade", "get promptUpgrade failed.", flag);
}

bool tbUpgrade::setPromptData(bool flag) {
    return tbUpgradePrivate::write("update upgrade set promptUpgrade = ?", "set promptUpgrade failed.",
                                   flag ? 1 : 0);
}

bool tbUpgrade::getLastVersion(QString& version) {
    return tbUpgradePrivate::readInto("select LastVersion from upgrade", "get LastVersion failed.", version);
}

bool tbUpgrade::setLastVersion(QString version) {
    return tbUpgradePrivate::write("update upgrade set LastVersion = ?", "set lastVersion failed.",
                                   text(version));
}

bool tbUpgrade::getLastNoPromptVersion(QString& version) {
    return tbUpgradePrivate::readInto("select LastNoPromptVersion from upgrade",
                                      "get LastNoPromptVersion failed.", version);
}

bool tbUpgrade::setLastNoPromptVersion(QString version) {
    return tbUpgradePrivate::write("update upgrade set LastNoPromptVersion = ?",
                                   "set LastNoPromptVersion failed.", text(version));
}
