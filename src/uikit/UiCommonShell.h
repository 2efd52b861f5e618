// What the widget kit needs of the application around it. The application installs one
// shell at start-up; tests install a fake. Main thread only.
#pragma once

#include <QString>
#include <QVector>

class QWidget;

namespace kvuicommon {

// One remembered invitee, a row of the local table "meetingee". Two records are the same when
// user name and address are equal; the id is the row id, unset in records being added.
struct CDtaMeeingee {
    int id = 0;
    QString username;   // the account the address belongs to
    QString meetingee;  // the address

    bool operator==(const CDtaMeeingee& other) const {
        return username == other.username && meetingee == other.meetingee;
    }
    bool operator!=(const CDtaMeeingee& other) const { return !(*this == other); }
};

class UiCommonShell {
public:
    // The values of the user-interface language.
    enum Language { English = 1, SimplifiedChinese = 2, NoLanguage = 3 };

    virtual ~UiCommonShell() = default;

    // The configured user-interface language (one of Language).
    virtual int curLanguage() const = 0;

    // The signed-in account name in lower case; empty while nobody is signed in
    // (`GuiCommon::getCurUserName`).
    virtual QString getCurUserName() const = 0;

    // Sets the compiled-in style sheet ":/qss/qss/<name>" on `widget`; false, and the widget's
    // style sheet unchanged, when there is none (`GuiCommon::loadQss`).
    virtual bool loadQss(QWidget* widget, const QString& name) = 0;

    // The remembered invitees of `user` (`TblMeetingee::getMeetingeesOf`): unless `reload`, the
    // list kept in memory when there is one; otherwise the table's rows of `user`, sorted by
    // address, without duplicates, then kept in memory. False, `out` unchanged, when the table
    // cannot be read.
    virtual bool getMeetingeesOf(const QString& user, QVector<CDtaMeeingee>* out, bool reload) = 0;

    // Remembers `records` for `user` (`TblMeetingee::insertMeetingee`): each one neither in
    // memory nor waiting yet is appended to the list in memory and queued for writing when the
    // application ends. Returns those appended, in order.
    virtual QVector<CDtaMeeingee> insertMeetingee(const QString& user,
                                                  const QVector<CDtaMeeingee>& records) = 0;

    // The installed shell, or null while none is installed.
    static UiCommonShell* instance();
    // Installs `shell` (not owned; it must outlive its use); null uninstalls.
    static void install(UiCommonShell* shell);
    // The installed shell's language, or NoLanguage while none is installed.
    static int currentLanguage();
};

}  // namespace kvuicommon
