#include "app/database/KorvaniDb.h"

#include <QDebug>
#include <QSqlError>
#include <QUrl>

#include "platform/Paths.h"
#include "platform/ProgramFolders.h"

const char* const CKorvaniDb::kConnectionName = "korvani.db";

namespace {

// Made before main runs and never destroyed: destroyed with the other statics at exit, its
// handle would outlive Qt's driver plugin, which is unloaded by then.
CKorvaniDb* const g_database = CKorvaniDb::instance();

}  // namespace

CKorvaniDb* CKorvaniDb::instance() {
    static CKorvaniDb* const database = new CKorvaniDb;
    (void)g_database;
    return database;
}

CKorvaniDb::~CKorvaniDb() = default;

QString CKorvaniDb::databasePath() {
    return QString::fromStdString(platform::besideProgramDir()) + QStringLiteral("/database/korvani.db");
}

bool CKorvaniDb::open() {
    const QString name = QLatin1String(kConnectionName);
    // The handle held here would keep the earlier connection alive while it is replaced.
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // The file is delivered with the program: opened read-write through a URI, so that a
    // missing file is an error instead of a new empty database without tables.
    QUrl uri = QUrl::fromLocalFile(databasePath());
    uri.setQuery(QStringLiteral("mode=rw"));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    m_db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    if (!m_db.isValid()) {
        qDebug() << m_db.lastError().text();
        return false;
    }
    if (m_db.open()) return true;
    QSqlError error = m_db.lastError();
    if (!error.isValid())
        error = QSqlError(QStringLiteral("'unable to open connection to database'"), QString(),
                          QSqlError::UnknownError);
    qDebug() << error.text();
    return false;
}

void CKorvaniDb::close() {
    m_db.close();
}

QSqlDatabase* CKorvaniDb::get() {
    return &m_db;
}
