// The kit's shell for the widget-kit tests: a language, a signed-in user, the style-sheet
// loader over the compiled-in resources, and the remembered invitees kept as the table does
// (rows read sorted and without duplicates, new addresses appended in memory and queued).
#pragma once

#include <QMap>
#include <QString>
#include <QVector>

#include "uikit/UiCommonShell.h"

namespace kvguitest {

class FakeUiShell : public kvuicommon::UiCommonShell {
public:
    using Record = kvuicommon::CDtaMeeingee;

    // Installed while it lives.
    FakeUiShell();
    ~FakeUiShell() override;

    int curLanguage() const override { return language; }
    QString getCurUserName() const override { return userName.toLower(); }
    bool loadQss(QWidget* widget, const QString& name) override;
    bool getMeetingeesOf(const QString& user, QVector<Record>* out, bool reload) override;
    QVector<Record> insertMeetingee(const QString& user, const QVector<Record>& records) override;

    // Adds a row of the table, as a former run wrote it.
    void addRow(const QString& user, const QString& address);

    int language = SimplifiedChinese;
    QString userName;
    bool failReads = false;
    QMap<QString, QVector<Record>> rows;     // the table, in the order written
    QMap<QString, QVector<Record>> memory;   // per user, once read
    QMap<QString, QVector<Record>> waiting;  // per user, to be written at the end
    int reads = 0;                           // queries of the table
};

}  // namespace kvguitest
