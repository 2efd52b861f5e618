/*
 * Runs the row of buttons that opens and closes the chat, participant, share and invite pop-ups,
 * and moves that row between a normal and a share parent. A click toggles the pop-up, and the
 * pop-up's own signals keep the button in step, state 1 standing for open and 0 for closed.
 * switchTo changes the form: it picks parent, spacing and visible buttons, then lets the local
 * user's data state decide about the share button. setParentWidgets has to come before switchTo,
 * and setMeetingManager before connectUI, or the bar is not moved and hears no data states.
 */
#include "ui/meeting/MeetingToolbar.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <functional>

#include "app/shell/GuiCommon.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/MeetingSubUI.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/PanelInterfaces.h"
#include "ui/meeting/ShareChooseUI.h"
#include "uikit/KVPushButton.h"

namespace {

constexpr int kButtonSize = 40;
constexpr uint8_t kPresenter = 2;
// Keys under which hidePopWidget marks a panel and reShowPopWidget finds it again.
const char* const kChatKey = "m_chatBtn";
const char* const kPresentKey = "m_presentBtn";
const char* const kInviteKey = "m_inviteBtn";

// The chat widget when no chat library gave one: the inner button alone, in the chat
// widget's size.
class PlainChatButton : public QWidget, public IChatPushButton {
public:
    explicit PlainChatButton(QWidget* parent) : QWidget(parent), button_(new KVPushButton(this)) {
        setFixedSize(49, kButtonSize);
        button_->setObjectName(QStringLiteral("chatBtn"));
        button_->move(0, 0);
    }
    QWidget* widget() override { return this; }
    KVPushButton* getButton() override { return button_; }

private:
    KVPushButton* button_;
};

// Disabling goes with hiding, so that a hidden button does not react to a programmatic click()
// either.
void showButton(QWidget* button, bool shown) {
    button->setEnabled(shown);
    button->setVisible(shown);
}

// QSettings cannot be copied; returning it by value works only because the unnamed object is built
// directly in the caller (C++17), so keep this a single return expression.
QSettings hideStore() {
    return QSettings(QStringLiteral("Share"), QStringLiteral("HideWidget"));
}

}  // namespace

class MeetingToolbarPrivate {
public:
    MeetingToolbarPrivate(MeetingToolbar* q, MeetingWindowHooks* hooks) : q(q), hooks(hooks) {}
    // The buttons are children of the bar. Deleting a child takes it off its parent's list, so the
    // bar's own clean-up does not delete it a second time. The chat button goes through its
    // widget, which is the object the bar holds.
    ~MeetingToolbarPrivate() {
        if (chatBtn) delete chatBtn->widget();
        delete presentBtn;
        delete shareBtn;
        delete inviteBtn;
    }

    KVPushButton* createButton(const QString& name, std::function<void()> action) {
        auto* button = new KVPushButton(q);
        initButton(button, name, std::move(action));
        return button;
    }
    void initButton(KVPushButton* button, const QString& name, std::function<void()> action) {
        button->setFixedSize(kButtonSize, kButtonSize);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setState(0);
        button->setObjectName(name);
        button->setProperty("type", QStringLiteral("toolWidgetBtn"));
        // With q as the context object the connection ends with the bar.
        QObject::connect(button, &QPushButton::clicked, q, [action] { action(); });
    }
    void createChatBtn() {
        // The hook may be absent or give no button; from here on chatBtn is non-null, which the
        // rest of the class relies on without checking.
        chatBtn = hooks ? hooks->createChatButton(q) : nullptr;
        if (!chatBtn) chatBtn = new PlainChatButton(q);
        initButton(chatBtn->getButton(), QStringLiteral("chatBtn"),
                   [this] { togglePanel(chatUi, chatButton(), 0.3); });
    }
    // The action reads presentUi and presentBtn at the click, not now, so the panel may be linked
    // later by connectUI.
    void createPresentBtn() {
        presentBtn =
            createButton(QStringLiteral("userBtn"), [this] { togglePanel(presentUi, presentBtn, 0.55); });
    }
    void createShareBtn() {
        shareBtn = createButton(QStringLiteral("shareBtn"), [this] { toggleShareChoose(); });
    }
    void createInviteBtn() {
        inviteBtn = createButton(QStringLiteral("inviteBtn"), [this] { q->activeInviteUI(); });
    }
    // Called from the bar's constructor body and not from this class's own: retranslate reaches
    // the buttons through the bar's d, which must be set by then.
    void initWidgets() {
        createChatBtn();
        createPresentBtn();
        createShareBtn();
        createInviteBtn();
        layout = new QHBoxLayout;
        layout->addStretch();
        layout->addWidget(chatBtn->widget());
        layout->addWidget(presentBtn);
        layout->addWidget(shareBtn);
        layout->addWidget(inviteBtn);
        layout->addStretch();
        q->retranslate();
        q->setLayout(layout);
        // Read only after setLayout: a layout without explicit spacing or margins takes them from
        // the style of its parent widget, and has none to ask before.
        savedSpacing = layout->spacing();
        savedMargin = layout->contentsMargins().left();
    }

    KVPushButton* chatButton() const { return chatBtn->getButton(); }

    // Opens a closed panel and closes an open one; a side panel is placed on the primary
    // screen the first time it is shown (`xShare` of the screen's width), and stays where the
    // user leaves it afterwards; with `xShare` below 0 it is never placed.
    void togglePanel(MeetingSubUI* panel, KVPushButton* button, double xShare) {
        if (!panel) return;
        // Read before the toggle, so the button gets the state the panel is about to have: 1 for a
        // hidden panel that now opens.
        button->setState(panel->isHidden() ? 1 : 0);
        // setHidden does not pass through MeetingSubUI::show, so the first-show flag survives for
        // the test below. Calling show() here would clear it and the panel would not be placed.
        panel->setHidden(!panel->isHidden());
        if (!panel->isHidden()) panel->activateWindow();
        if (xShare < 0 || !panel->isFirstShow() || !panel->isVisible()) return;
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // On a 1920 by 1080 screen the chat panel (0.3) goes to (576, 270) and the participants
        // panel (0.55) to (1056, 270).
        panel->move(int(screen.width() * xShare), int(screen.height() * 0.25));
        panel->firstShowed();
    }

    void toggleShareChoose() {
        if (!shareChoose) return;
        shareBtn->setState(shareChoose->isHidden() ? 1 : 0);
        if (shareChoose->isVisible()) {
            // Hiding through FloatChildUi emits signalHide, which QWidget::hide would not.
            shareChoose->FloatChildUi::hide();
            return;
        }
        // Must precede showWidget: it ends by hiding the chooser, whose signalHide sets the button
        // to 0, and signalShow then sets it to 1 again.
        moveShareChooseUI();
        shareChoose->showWidget();
        shareChoose->activateWindow();
    }

    void moveShareChooseUI() {
        // The share button is a child of the bar, so its position is mapped from the bar's
        // coordinates to the screen, where the chooser, a window, is placed.
        const QPoint g = q->mapToGlobal(shareBtn->pos());
        const int bw = shareBtn->width(), bh = shareBtn->height();
        const int cw = shareChoose->width(), ch = shareChoose->height();
        // Relies on the order of the enum: types below ShareBar move the chooser up from the
        // button, ShareBar moves it down, and a type above would leave it in place. Horizontally
        // it is centred on the button: for a button 40 wide at x 800 and a chooser 200 wide, 800 +
        // 20 - 100 gives 720.
        if (currentType < MeetingToolbar::ShareBar)
            shareChoose->move(g.x() + bw / 2 - cw / 2, g.y() - bh - ch / 2);
        else if (currentType == MeetingToolbar::ShareBar)
            shareChoose->move(g.x() + bw / 2 - cw / 2, g.y() + ch / 2 + bh / 2);
        shareChoose->FloatChildUi::hide();
    }

    // Covers a panel closed from its own window, where no click on the bar's button resets the
    // state.
    void closeStateChange(MeetingSubUI* panel, KVPushButton* button) {
        if (!panel) return;
        QObject::connect(panel, &MeetingSubUI::closed, q, [button] { button->setState(0); });
    }
    void focusStateChange(FloatChildUi* popUp, KVPushButton* button) {
        if (!popUp) return;
        QObject::connect(popUp, &FloatChildUi::signalHide, q, [button] { button->setState(0); });
        QObject::connect(popUp, &FloatChildUi::signalShow, q, [button] { button->setState(1); });
    }

    // Spacing and margin come back from share mode, where they were 0.
    void restoreSpacing() {
        // A non-zero value means the bar was not in share form, so it is the one to remember; 0
        // means the share form left it, and the remembered one returns. With 6 saved, ShareBar
        // sets 0 and the next HostBar sets 6 again.
        if (layout->spacing() != 0)
            savedSpacing = layout->spacing();
        else
            layout->setSpacing(savedSpacing);
        // The left margin stands for all four sides.
        const int margin = layout->contentsMargins().left();
        if (margin != 0)
            savedMargin = margin;
        else
            layout->setContentsMargins(savedMargin, savedMargin, savedMargin, savedMargin);
    }

    // Moves the bar into `parent` across its whole area; without a parent it stays where it is.
    void moveInto(QWidget* parent) {
        if (!parent) return;
        // setParent hides the widget even if it was visible; switchTo's closing show() brings it
        // back.
        if (q->parentWidget() != parent) q->setParent(parent);
        // The width is fixed to what the parent has now; a later resize of the parent is followed
        // only when the bar is moved in again.
        q->setFixedWidth(parent->width());
        q->resize(parent->width(), parent->height());
        q->move(0, 0);
    }

    // Null until a manager is set and has a container; callers must check.
    IUserManager* users() const {
        IConfDataContainer* container = manager ? manager->container() : nullptr;
        return container ? container->GetUserManager() : nullptr;
    }

    MeetingToolbar* q;
    // Written only by switchToShare, so restoreFromShare knows which form to return to.
    MeetingToolbar::ToolbarType previousType = MeetingToolbar::NoBar;
    MeetingToolbar::ToolbarType currentType = MeetingToolbar::NoBar;
    QWidget* normalParent = nullptr;
    QWidget* shareParent = nullptr;
    // Guarded: the manager deletes the pop-ups before the window that holds the bar.
    QPointer<MeetingSubUI> chatUi;
    QPointer<MeetingSubUI> presentUi;
    QPointer<MeetingSubUI> inviteUi;
    // The invite panel's own face; valid while inviteUi is.
    IInvitePanel* inviteFace = nullptr;
    QPointer<ShareChooseUI> shareChoose;
    QHBoxLayout* layout = nullptr;
    IChatPushButton* chatBtn = nullptr;
    KVPushButton* presentBtn = nullptr;
    KVPushButton* shareBtn = nullptr;
    KVPushButton* inviteBtn = nullptr;
    // The last non-zero spacing and left margin seen, kept for the way back from share form.
    int savedSpacing = 0;
    int savedMargin = 0;
    MeetingSession* manager = nullptr;
    MeetingWindowHooks* hooks;
};

// rcc's initialiser lives in a static library, where nothing would pull it in; it has to be
// named from the global namespace.
static void registerToolbarResources() {
    Q_INIT_RESOURCE(meeting);
}

MeetingToolbar::MeetingToolbar(QWidget* parent, MeetingWindowHooks* hooks)
    : QWidget(parent), d(new MeetingToolbarPrivate(this, hooks)) {
    // The static's initialiser runs once however many bars are made; the comma expression merely
    // gives it a value.
    static const bool resources = (registerToolbarResources(), true);
    (void)resources;
    setObjectName(QStringLiteral("MeetingToolbar"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    d->initWidgets();
    GuiCommon::loadQss(this, QStringLiteral("meetingtoolbar.qss"));
}

MeetingToolbar::~MeetingToolbar() = default;

void MeetingToolbar::setMeetingManager(MeetingSession* manager) {
    d->manager = manager;
}

// Only remembers the parents; the bar moves at the next switchTo.
void MeetingToolbar::setParentWidgets(QWidget* normal, QWidget* share) {
    qDebug() << "MeetingToolbar::setParentWidgets " << normal << share;
    d->normalParent = normal;
    d->shareParent = share;
}

void MeetingToolbar::connectUI(MeetingSubUI* chat, MeetingSubUI* present, ShareChooseUI* shareChoose,
                               MeetingSubUI* invite, IInvitePanel* inviteFace) {
    qDebug() << "MeetingToolbar::connectUI " << chat << present << shareChoose << invite;
    d->chatUi = chat;
    d->presentUi = present;
    d->shareChoose = shareChoose;
    d->inviteUi = invite;
    // Dropped when there is no invite panel, since the face must not outlive it.
    d->inviteFace = invite ? inviteFace : nullptr;
    d->closeStateChange(chat, d->chatButton());
    d->closeStateChange(present, d->presentBtn);
    d->closeStateChange(invite, d->inviteBtn);
    d->focusStateChange(shareChoose, d->shareBtn);
    for (QWidget* w : {static_cast<QWidget*>(shareChoose), static_cast<QWidget*>(chat),
                       static_cast<QWidget*>(present), static_cast<QWidget*>(invite)})
        if (w) w->installEventFilter(this);
    // The unique connection keeps a repeated call from delivering each data state twice. Without a
    // manager nothing is connected, and a manager set later is not picked up here.
    if (d->manager)
        connect(d->manager, &MeetingSession::userDataState, this, &MeetingToolbar::onUserDataState,
                Qt::UniqueConnection);
}

void MeetingToolbar::switchTo(MeetingToolbar::ToolbarType type) {
    qDebug() << "MeetingToolbar::switchTo " << int(type);
    switch (type) {
        case HostBar:
        case PresenterBar:
        case ParticipantBar:
            d->moveInto(d->normalParent);
            d->restoreSpacing();
            showButton(d->chatBtn->widget(), true);
            showButton(d->presentBtn, true);
            showButton(d->shareBtn, type != ParticipantBar);
            showButton(d->inviteBtn, true);
            break;
        case ShareBar:
            d->moveInto(d->shareParent);
            d->layout->setSpacing(0);
            d->layout->setContentsMargins(0, 0, 0, 0);
            showButton(d->chatBtn->widget(), true);
            showButton(d->presentBtn, true);
            showButton(d->shareBtn, true);
            showButton(d->inviteBtn, false);
            break;
        default:
            break;
    }
    // Set before the share button is settled and before the bar shows, and also for a type the
    // switch does not handle, which leaves parent and buttons alone.
    d->currentType = type;
    IUserManager* users = d->users();
    RoomUserInfo local;
    // Has the last word on the share button's visibility: a HostBar whose local user has data
    // state 0 ends up without it, although the switch has just shown it. With no user record it is
    // hidden and disabled.
    if (users && users->GetLocalUser(local))
        onUserDataState(local.UserID, local.DataState);
    else
        showButton(d->shareBtn, false);
    show();
}

void MeetingToolbar::switchToShare() {
    qDebug() << "MeetingToolbar::switchToShare";
    // A second call while sharing must not store ShareBar as the previous type, or there would be
    // no form to return to.
    if (d->currentType == ShareBar) return;
    d->previousType = d->currentType;
    switchTo(ShareBar);
}

void MeetingToolbar::restoreFromShare() {
    qDebug() << "MeetingToolbar::restoreFromShare";
    if (d->currentType != ShareBar) return;
    // With no earlier form recorded the bar stays in share form.
    if (d->previousType == ShareBar || d->previousType == NoBar) return;
    switchTo(d->previousType);
}

void MeetingToolbar::hidePopWidget() {
    qDebug() << "MeetingToolbar::hidePopWidget";
    QSettings store = hideStore();
    const struct {
        MeetingSubUI* panel;
        KVPushButton* button;
        const char* key;
    } panels[] = {{d->chatUi, d->chatButton(), kChatKey},
                  {d->presentUi, d->presentBtn, kPresentKey},
                  {d->inviteUi, d->inviteBtn, kInviteKey}};
    for (const auto& p : panels) {
        // The button's state, not the panel's visibility, tells what counts as open.
        if (!p.panel || p.button->getState() != 1) continue;
        // The face is used only for a panel that is still there, the condition under which it is
        // valid.
        if (p.panel == d->inviteUi && d->inviteFace)
            d->inviteFace->hide();
        else
            p.panel->hide();
        // Hiding is not closing, so closed is not emitted by the close event and the button stays
        // at 1, fitting the panel when it returns. The mark is kept in the settings until
        // reShowPopWidget resets it.
        store.setValue(QLatin1String(p.key), 1);
    }
}

void MeetingToolbar::reShowPopWidget() {
    qDebug() << "MeetingToolbar::reShowPopWidget";
    QSettings store = hideStore();
    const std::pair<const char*, MeetingSubUI*> panels[] = {
        {kChatKey, d->chatUi}, {kPresentKey, d->presentUi}, {kInviteKey, d->inviteUi}};
    // A key never written reads as 0 and shows nothing. This is MeetingSubUI::show, so a panel
    // brought back here also counts as already shown and is not placed by togglePanel later.
    for (const auto& p : panels)
        if (store.value(QLatin1String(p.first)).toInt() == 1 && p.second) p.second->show();
    // Marks are cleared even for panels that are gone, so a second call brings nothing back.
    for (const auto& p : panels) store.setValue(QLatin1String(p.first), 0);
}

void MeetingToolbar::activeInviteUI() {
    qDebug() << "MeetingToolbar::activeInviteUI";
    // A share below 0 switches off the automatic placing for this panel.
    d->togglePanel(d->inviteUi, d->inviteBtn, -1);
}

void MeetingToolbar::retranslate() {
    d->inviteBtn->setToolTip(QObject::tr("邀请"));
    d->shareBtn->setToolTip(QObject::tr("共享"));
    d->chatBtn->widget()->setToolTip(QObject::tr("聊天"));
    d->presentBtn->setToolTip(QObject::tr("参会人"));
}

MeetingToolbar::ToolbarType MeetingToolbar::currentType() const {
    return d->currentType;
}

MeetingToolbar::ToolbarType MeetingToolbar::previousType() const {
    return d->previousType;
}

QWidget* MeetingToolbar::chatWidget() const {
    return d->chatBtn->widget();
}

void MeetingToolbar::onUserDataState(DWORD dwStateUserID, BYTE bDataState) {
    qDebug().nospace() << "MeetingToolbar::onUserDataState " << dwStateUserID << "," << int(bDataState);
    IUserManager* users = d->users();
    // States of other participants are ignored; the button follows the local user alone.
    if (!users || dwStateUserID != users->GetLocalUserID()) return;
    d->shareBtn->setVisible(bDataState == kPresenter);
}

bool MeetingToolbar::eventFilter(QObject* watched, QEvent* event) {
    // The chooser closes itself on a click outside it: the button must not keep its hover look.
    // A chooser being destroyed is hidden once more, when it is no longer one: the cast sees that.
    auto* chooser = event->type() == QEvent::Hide ? qobject_cast<ShareChooseUI*>(watched) : nullptr;
    if (chooser && chooser == d->shareChoose) {
        // A chooser that closes by itself does not go through FloatChildUi::hide, so signalHide is
        // missing and the state is reset here. After an ordinary hide this repeats the same reset,
        // which changes nothing.
        d->shareBtn->setAttribute(Qt::WA_UnderMouse, false);
        d->shareBtn->setState(0);
    }
    return QWidget::eventFilter(watched, event);
}

void MeetingToolbar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
