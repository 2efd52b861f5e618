/*
 * Fills an e-mail entry's suggestions with the invitees the shell returns for the current user,
 * and hands the entered addresses back to it. The user name read while loading is kept and used
 * for saving, so addresses go to the user of the last load, even if another has signed in since;
 * refreshData renews both the name and the suggestions.
 */
#include "uikit/KVMeetingee.h"

#include <QStandardItemModel>

#include "uikit/CommonResources.h"
#include "uikit/UiCommonShell.h"

using kvuicommon::CDtaMeeingee;
using kvuicommon::UiCommonShell;

class KVMeetingeePrivate {
public:
    // The widget is the model's QObject parent and deletes it.
    explicit KVMeetingeePrivate(KVMeetingee* q) : q(q), model(new QStandardItemModel(q)) {}

    void initMeetingeeData();
    void saveMeetingeeData();

    KVMeetingee* q;
    bool handSave = false;
    QString userName;
    QStandardItemModel* model;
};

void KVMeetingeePrivate::initMeetingeeData() {
    UiCommonShell* shell = UiCommonShell::instance();
    userName = shell ? shell->getCurUserName() : QString();
    // Also covers a missing shell, which leaves the name empty, so the pointer is not null below.
    if (userName.isEmpty()) return;
    QVector<CDtaMeeingee> records;
    if (!shell->getMeetingeesOf(userName, &records, false)) return;
    for (const CDtaMeeingee& record : records) model->appendRow(new QStandardItem(record.meetingee));
}

void KVMeetingeePrivate::saveMeetingeeData() {
    UiCommonShell* shell = UiCommonShell::instance();
    if (!shell) return;
    QVector<CDtaMeeingee> records;
    for (const QString& address : q->getSimpleEmails()) {
        CDtaMeeingee record;
        record.username = userName;
        record.meetingee = address;
        records.push_back(record);
    }
    shell->insertMeetingee(userName, records);
}

KVMeetingee::KVMeetingee(QWidget* parent)
    : EmailInputter(parent), d(std::make_unique<KVMeetingeePrivate>(this)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    d->initMeetingeeData();
    setDDListData(d->model);
    // The style sheet is among the kit's resources, which the shell's loader reads.
    kvuicommon::initResources();
    if (UiCommonShell* shell = UiCommonShell::instance())
        shell->loadQss(this, QStringLiteral("kvmeeting.qss"));
}

KVMeetingee::~KVMeetingee() {
    // The base class is still whole while this body runs, so the entered addresses can still be
    // read.
    if (!d->handSave) d->saveMeetingeeData();
}

void KVMeetingee::setHandSave(bool on) {
    d->handSave = on;
}

bool KVMeetingee::handSave() {
    if (!d->handSave) return false;
    d->saveMeetingeeData();
    return true;
}

void KVMeetingee::refreshData() {
    // Loading only appends, so without this the old suggestions would stay.
    d->model->removeRows(0, d->model->rowCount());
    d->initMeetingeeData();
}
