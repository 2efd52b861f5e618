/*
 * Puts the join page alone into the welcome frame and ties it to the hub's signals. The
 * constructor builds the page; init prepares it, installs the close function and listens for the
 * start of a meeting. That start closes the dialog and emits finished(1). Pair each init with an
 * uninit, or a second init makes the slot run twice per signal.
 */
#include "ui/main/JoinMeetingDialog.h"

#include <QCoreApplication>
#include <QStackedWidget>

#include "app/hub/KVSignaler.h"
#include "app/shell/KorvaniApp.h"
#include "ui/main/JoinMeetingWidget.h"

class JoinMeetingDialogPrivate {
public:
    JoinMeetingDialog* q;
    JoinMeetingWidget* page;
};

namespace {
bool signedIn() {
    auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
    // An application object of another class gives a null cast, which counts as not signed in.
    return app && app->isLogin();
}
}  // namespace

JoinMeetingDialog::JoinMeetingDialog(QWidget* parent) : WelcomeBaseDlg(parent) {
    d = std::make_shared<JoinMeetingDialogPrivate>(JoinMeetingDialogPrivate{this, nullptr});
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setObjectName(QStringLiteral("JoinMeetingDialog"));
    showMinBtn(false);
    d->page = new JoinMeetingWidget(this);
    d->page->setBackVisible(false);
    stackedWidget()->addWidget(d->page);
    WelcomeBaseDlg::buttonsNotBeTitle(d->page->buttonsNotBeTitle());
}

JoinMeetingDialog::~JoinMeetingDialog() = default;

JoinMeetingWidget* JoinMeetingDialog::page() const {
    return d->page;
}

void JoinMeetingDialog::init() {
    WelcomeBaseDlg::init();
    d->page->init();
    d->page->active();
    // The status change is sent only for a signed-in user, and after the frame's close has been
    // called.
    WelcomeBaseDlg::setCloseFunc([this] {
        WelcomeBaseDlg::close();
        if (signedIn()) {
            StatusChange change;
            change.type = 0;
            change.sub = 7;
            emit KVSignaler::instance()->sig_ui_statusChange(change);
        }
    });
    // Made at every init; uninit removes them all, so no round leaves an extra one.
    QObject::connect(KVSignaler::instance(), SIGNAL(sig_meeting_begin()), this, SLOT(slot_meeting_begin()));
}

void JoinMeetingDialog::uninit() {
    QObject::disconnect(KVSignaler::instance(), SIGNAL(sig_meeting_begin()), this, SLOT(slot_meeting_begin()));
}

void JoinMeetingDialog::onEnterKey() {
    d->page->onEnterKey();
}

void JoinMeetingDialog::slot_meeting_begin() {
    WelcomeBaseDlg::close();
    emit finished(1);
}
