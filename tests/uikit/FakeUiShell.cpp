/*
 * Keeps the invitees in three maps that work as stages: the table, the list in memory per user,
 * and the additions waiting to be written. A read goes to the table only when memory has no list
 * or a reload is asked for. An insert goes to memory and the waiting list, never to the table. The
 * constructor installs the object and the destructor installs null, so two must not overlap.
 */
#include "FakeUiShell.h"

#include <QFile>
#include <QWidget>
#include <algorithm>

namespace kvguitest {

FakeUiShell::FakeUiShell() {
    install(this);
}

FakeUiShell::~FakeUiShell() {
    install(nullptr);
}

bool FakeUiShell::loadQss(QWidget* widget, const QString& name) {
    QFile file(QStringLiteral(":/qss/qss/") + name);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    // The style sheet ends at the first zero byte, if there is one.
    const int zero = bytes.indexOf('\0');
    widget->setStyleSheet(QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero)));
    return true;
}

bool FakeUiShell::getMeetingeesOf(const QString& user, QVector<Record>* out, bool reload) {
    if (!reload && memory.contains(user)) {
        *out = memory.value(user);
        return true;
    }
    // Comes after the lookup in memory, so a list already read is still served.
    if (failReads) return false;
    ++reads;
    QVector<Record> sorted = rows.value(user);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Record& a, const Record& b) { return a.meetingee < b.meetingee; });
    QVector<Record> list;
    for (const Record& r : sorted) {
        if (!list.contains(r)) list.push_back(r);
    }
    memory[user] = list;
    *out = list;
    return true;
}

QVector<FakeUiShell::Record> FakeUiShell::insertMeetingee(const QString& user,
                                                          const QVector<Record>& records) {
    // Creates an empty list for an unread user, so later reads without reload see only the
    // inserted records.
    QVector<Record>& known = memory[user];
    QVector<Record>& queued = waiting[user];
    QVector<Record> added;
    for (const Record& r : records) {
        if (known.contains(r) || queued.contains(r)) continue;
        known.push_back(r);
        added.push_back(r);
    }
    queued += added;
    return added;
}

void FakeUiShell::addRow(const QString& user, const QString& address) {
    Record r;
    r.id = rows.value(user).size() + 1;
    r.username = user;
    r.meetingee = address;
    rows[user].push_back(r);
}

}  // namespace kvguitest
