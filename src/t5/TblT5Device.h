// The meeting-room devices each user registered on this computer: the table "t5device" of
// the local database (reached through the shell), cached per user name. Created on the
// first instance() call, on the main thread, and used there only.
#pragma once

#include <QMap>
#include <QString>
#include <QVector>

namespace T5 {

// One row of "t5device".
class T5Shell;

struct T5DeviceTblInfo {
    int Id = 0;
    int t5id = 0;
    QString username;
};

class TblT5Device {
public:
    static TblT5Device* instance();

    // The shell whose database holds the table (not owned; null for none).
    void setShell(T5Shell* shell);

    // Whether the user registered the device; reads the table when the user's rows were
    // never read.
    bool isExist(const QString& userName, int t5id);
    // The user's rows, newest registration first. Without `reload`, a cached entry (even an
    // empty one) answers; otherwise the table is read, and a read without rows answers false
    // and leaves the cache as it was.
    bool getDevicesOf(const QString& userName, QVector<T5DeviceTblInfo>& rows, bool reload);
    // Deletes every registration of the device by the user; true when the table changed
    // without error. The cache drops the rows only then.
    bool removeDevice(const QString& userName, int t5id);
    // Registers the device for the user unless it already is, then reloads the user's rows.
    void insertDevice(const QString& userName, int t5id);

    // For tests: forgets every cached entry, as a new process would start.
    void resetCache();

private:
    TblT5Device() = default;
    // The user's cache entry, read from the table first when there is none; null when the
    // user has no rows (or the table cannot be read).
    const QVector<T5DeviceTblInfo>* entryOf(const QString& userName);

    QMap<QString, QVector<T5DeviceTblInfo>> cache_;
    T5Shell* shell_ = nullptr;
};

}  // namespace T5
