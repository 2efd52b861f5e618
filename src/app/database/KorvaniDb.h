// The client's local database: the ready-made SQLite file "database/korvani.db" beside the
// program, reached through one Qt SQL connection named "korvani.db". The table accessors of
// the shell and of the device client run their queries on a copy of its handle. Main thread
// only.
#pragma once

#include <QSqlDatabase>

class CKorvaniDb {
public:
    // The name of the connection, the same text as the file's name.
    static const char* const kConnectionName;

    // The one database object, made while the program starts and never destroyed.
    static CKorvaniDb* instance();
    virtual ~CKorvaniDb();

    // (Re)opens the delivered file; an earlier connection of the name is replaced. False,
    // with the driver's error logged, when the driver is missing or the file cannot be opened;
    // a missing file is never created.
    bool open();
    // Closes the connection; its name stays registered.
    void close();
    // The connection's handle.
    QSqlDatabase* get();

    // The file opened: the program's folder followed by "/database/korvani.db".
    static QString databasePath();

private:
    CKorvaniDb() = default;
    CKorvaniDb(const CKorvaniDb&) = delete;
    CKorvaniDb& operator=(const CKorvaniDb&) = delete;

    QSqlDatabase m_db;
};
