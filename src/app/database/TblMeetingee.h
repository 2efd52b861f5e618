// The addresses each user entered as meeting invitees, table "meetingee" of the local
// database, offered again as suggestions. Reads fill a per-user list kept in memory; new
// addresses join that list at once and are written together by save() when the application
// ends. The records are the widget kit's, which asks for them through its shell. Main thread
// only.
#pragma once

#include <QString>
#include <QVector>

#include "uikit/UiCommonShell.h"

// One remembered invitee: row id, account name (lower case) and address. Two records are the
// same pair when name and address are equal.
using CDtaMeeingee = kvuicommon::CDtaMeeingee;

class TblMeetingeePrivate;

class TblMeetingee {
public:
    // The largest number of pairs one INSERT carries (two bound values each, within every
    // SQLite build's limit of 999 values per statement); more go in several, in one
    // transaction.
    static constexpr int kPairsPerStatement = 400;

    // The one accessor, made on first use.
    static TblMeetingee* instance();

    // The pairs of `user` in ascending order of the address, each once: unless `reload`, the
    // list in memory when there is one. False, `out` and memory unchanged, when the table
    // cannot be read. A reload drops pairs added but not yet written from the list (save()
    // still writes them).
    bool getMeetingeesOf(const QString& user, QVector<CDtaMeeingee>* out, bool reload);
    // Appends each pair of `pairs` that neither the list of `user` nor the pairs waiting to be
    // written hold yet, to both; returns those, in order. The records' own user name is what
    // is compared and written.
    QVector<CDtaMeeingee> insertMeetingee(const QString& user, const QVector<CDtaMeeingee>& pairs);
    // Writes every waiting pair, all or none; true at once when none waits. Written pairs
    // stop waiting; after a failure they all still wait.
    bool save();

private:
    TblMeetingee();
    ~TblMeetingee();
    TblMeetingee(const TblMeetingee&) = delete;
    TblMeetingee& operator=(const TblMeetingee&) = delete;

    TblMeetingeePrivate* d;
};
