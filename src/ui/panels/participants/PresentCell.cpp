/*
 * Shows one participant as a row: a coloured initial, the name with role tags, and icons for
 * apply, camera and audio. PresentCellPrivate turns user records into label texts and icon states,
 * looking the user up in the room's user manager at each call, while PresentCell puts the results
 * into the labels. The name depends on the label's width and font, so an event filter on the label
 * renders it again when either changes, and the `rendering` flag breaks the loop this would cause.
 * For a host, a press on the row opens the shared menu beside it.
 */
#include "ui/panels/participants/PresentCell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

#include "app/shell/GuiCommon.h"
#include "t5/MeetingStator.h"
#include "ui/panels/participants/PanelAccess.h"
#include "ui/panels/participants/PresentCellMenu.h"
#include "uikit/KVLabel.h"

class Ui_PresentCell {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget;
    QHBoxLayout* horizontalLayout;
    QLabel* spaceLabel;
    QWidget* pictureContainer;
    QLabel* pictureLabel;
    QLabel* phoneLabel;
    KVLabel* PresentCell_nameLabel;
    KVLabel* PresentCell_applyLabel;
    KVLabel* PresentCell_cameraLabel;
    KVLabel* PresentCell_audioLabel;
    QFrame* line;

    void setupUi(QWidget* cell) {
        cell->setObjectName(QStringLiteral("PresentCell"));
        cell->resize(300, 44);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        cell->setSizePolicy(policy);
        cell->setMinimumSize(300, 44);
        cell->setMaximumSize(1999999, 44);
        cell->setStyleSheet(QString());
        verticalLayout = new QVBoxLayout(cell);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        widget = new QWidget(cell);
        widget->setObjectName(QStringLiteral("widget"));
        horizontalLayout = new QHBoxLayout(widget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        spaceLabel = new QLabel(widget);
        spaceLabel->setObjectName(QStringLiteral("spaceLabel"));
        spaceLabel->setFixedWidth(5);
        horizontalLayout->addWidget(spaceLabel);
        pictureContainer = new QWidget(widget);
        pictureContainer->setObjectName(QStringLiteral("pictureContainer"));
        pictureContainer->setFixedSize(35, 35);
        pictureLabel = new QLabel(pictureContainer);
        pictureLabel->setObjectName(QStringLiteral("pictureLabel"));
        pictureLabel->setGeometry(0, 0, 35, 35);
        pictureLabel->setAlignment(Qt::AlignCenter);
        // Peers choose the names: never rich text.
        pictureLabel->setTextFormat(Qt::PlainText);
        // Made after the picture label in the same container, so it is drawn on top of it: 10 x 10
        // pixels at (25, 23) covers the lower right part of the 35 x 35 picture.
        phoneLabel = new QLabel(pictureContainer);
        phoneLabel->setObjectName(QStringLiteral("phoneLabel"));
        phoneLabel->setGeometry(25, 23, 10, 10);
        horizontalLayout->addWidget(pictureContainer);
        PresentCell_nameLabel = new KVLabel(widget);
        PresentCell_nameLabel->setObjectName(QStringLiteral("PresentCell_nameLabel"));
        PresentCell_nameLabel->setMinimumSize(35, 35);
        PresentCell_nameLabel->setMaximumSize(16777215, 35);
        PresentCell_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        PresentCell_nameLabel->setTextFormat(Qt::PlainText);
        horizontalLayout->addWidget(PresentCell_nameLabel);
        horizontalLayout->addItem(new QSpacerItem(1, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        // The loop runs over the addresses of the three members so that it can assign them. Its
        // order is the order in the row from left to right; the object names follow separately
        // below.
        for (KVLabel** label : {&PresentCell_applyLabel, &PresentCell_cameraLabel, &PresentCell_audioLabel}) {
            *label = new KVLabel(widget);
            (*label)->setFixedSize(35, 35);
            horizontalLayout->addWidget(*label);
        }
        PresentCell_applyLabel->setObjectName(QStringLiteral("PresentCell_applyLabel"));
        PresentCell_cameraLabel->setObjectName(QStringLiteral("PresentCell_cameraLabel"));
        PresentCell_audioLabel->setObjectName(QStringLiteral("PresentCell_audioLabel"));
        verticalLayout->addWidget(widget);
        line = new QFrame(cell);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setMaximumHeight(1);
        line->setStyleSheet(QStringLiteral("background-color: #e6e6e6;"));
        verticalLayout->addWidget(line);
        retranslateUi(cell);
    }

    void retranslateUi(QWidget*) {
        for (QLabel* label : {static_cast<QLabel*>(spaceLabel), pictureLabel, phoneLabel})
            label->setText(QString());
    }
};

// The name's room in a row of the designed 300 pixels.
constexpr int kNarrowestRoomPx = 145;

// Works on the labels through q->ui, so initByUser may run only after the cell's setupUi.
class PresentCellPrivate {
public:
    enum NameState { Tagged = 0, Plain = 1 };

    PresentCellPrivate(PresentCell* cell, PanelRoom* meeting) : q(cell), room(meeting) {}

    // Fills the whole row from the record given. The icon functions still consult the room's user
    // manager, so for a user it does not know yet, the apply and audio icons stay at 0 whatever
    // the record says.
    void initByUser(RoomUserInfo& user) {
        userId = user.UserID;
        setPictureStyle(
            QStringLiteral(
                "color:white; border-style:solid;border-width:2px;border-color:white;border-radius:17px;") +
            GuiCommon::getHeaderIconColor(GuiCommon::convert2QString(user.Name)));
        setPictureText(initialOf(GuiCommon::convert2QString(user.DisplayName)));
        showPhoneLogo(user.TerminalType == 3);
        q->setDisplayName(userId);
        q->ui->PresentCell_applyLabel->setState(getApplyStateByUserId(userId, user.DataState));
        uint8_t camera = 0;
        // A user may have several video channels but the row has one camera icon, so the highest
        // state counts: channels at 0 and 2 give 2, which getCameraStateByUserId can turn into
        // icon state 1.
        for (const auto& entry : user.VideoChannels.GetChannelMap())
            camera = std::max<uint8_t>(camera, entry.second.State);
        q->ui->PresentCell_cameraLabel->setState(getCameraStateByUserId(userId, camera));
        q->ui->PresentCell_audioLabel->setState(getAudioStateByUserId(userId, user.Audio.State));
    }

    // The first character after leading blanks; a-z turned to upper case, nothing else.
    static QString initialOf(const QString& name) {
        const QString trimmed = name.trimmed();
        // An empty or blank name leaves the picture without a letter; "  bob" gives "B", while
        // "élan" keeps its small "é".
        if (trimmed.isEmpty()) return QString();
        QChar c = trimmed.at(0);
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
        return QString(c);
    }

    void setPictureStyle(const QString& style) { q->ui->pictureLabel->setStyleSheet(style); }
    void setPictureText(const QString& text) { q->ui->pictureLabel->setText(text); }
    void showPhoneLogo(bool show) { q->ui->phoneLabel->setVisible(show); }

    // Gives 1 only for state 1, and only where the viewer may see it: a host sees the icon on
    // every applying row, other users just on their own. Without a user manager the result is 0.
    int getApplyStateByUserId(unsigned int id, unsigned char state) const {
        IUserManager* users = panels::userManager(room);
        if (!users || state != 1) return 0;
        const uint32_t local = users->GetLocalUserID();
        return users->GetHostUserID() == local || id == local ? 1 : 0;
    }

    int getCameraStateByUserId(unsigned int id, unsigned char state) const {
        IUserManager* users = panels::userManager(room);
        RoomUserInfo user;
        const bool found = users && users->GetUser(id, user);
        // With at least one video channel the icon depends on the state alone. A user without
        // channels, or one who is not found, reaches the next return, where the icon can be on
        // only in a T5 meeting. In both cases 2 is the one state that turns it on.
        if (found && user.VideoChannels.GetChannelCount() > 0) return state == 2 ? 1 : 0;
        return MeetingStator::instance()->isT5Meeting() && state == 2 ? 1 : 0;
    }

    int getAudioStateByUserId(unsigned int id, unsigned char state) const {
        IUserManager* users = panels::userManager(room);
        RoomUserInfo user;
        if (!users || !users->GetUser(id, user)) return 0;
        // The condition covers the whole "&&" expression: states 0, 1 and 2 pass through as icon
        // states when Audio.Present is set, and 3 or more, or no audio, give 0.
        return user.Audio.Present && state < 3 ? state : 0;
    }

    // Writes the three results only when it returns true; for an unknown user they stay as the
    // caller set them.
    bool getNameLabelInfoByUserId(unsigned int id, QString* text, QString* toolTip, NameState* state) const {
        IUserManager* users = panels::userManager(room);
        RoomUserInfo user;
        if (!users || !users->GetUser(id, user)) {
            qDebug() << "slot_userDataState user not find" << id;
            return false;
        }
        const QString name = QString::fromUtf8(QString::fromStdWString(user.DisplayName).toUtf8().left(1023));
        const bool self = id == users->GetLocalUserID();
        const bool host = user.Right == 3;
        // A host is excluded, so the host and presenter tags do not appear together.
        const bool presenter = user.DataState == 2 && user.Right != 3;
        QString tags;
        // Collects the tags in one pair of brackets, with a comma only between two of them. The
        // local user as host gets "(我,主席)"; another user with Right 2 and DataState 2 gets "(主讲)".
        // Brackets and comma go through tr() too, so a language can use its own forms.
        if (self || host || (user.Right == 2 && user.DataState == 2)) {
            tags = QObject::tr("(");
            if (self) tags += QObject::tr("我");
            if (host) {
                if (self) tags += QObject::tr(",");
                tags += QObject::tr("主席");
            }
            if (presenter) {
                if (self || host) tags += QObject::tr(",");
                tags += QObject::tr("主讲");
            }
            tags += QObject::tr(")");
            *state = Tagged;
        } else {
            *state = Plain;
        }
        // Tool tips render rich text when they look like it: the name goes escaped.
        *toolTip = name.toHtmlEscaped() + tags;
        *text = fitted(name, tags);
        return true;
    }

    // Name and tags whole when they fit the label, else the longest beginning of the name, "..."
    // and the tags. They are measured in the label's own font against the room the row gives
    // it, never less than the 145 pixels of a row at its narrowest: a wider panel shows more.
    QString fitted(const QString& name, const QString& tags) const {
        QLabel* label = q->ui->PresentCell_nameLabel;
        // Applies the style sheet's font before it is measured; otherwise the widths could belong
        // to a different font. This can raise the font change event that the `rendering` flag
        // guards against.
        label->ensurePolished();
        const QFontMetrics metrics(label->font());
        // The local `room` is a width in pixels and hides the member of that name. The floor also
        // serves while the layout has not yet given the label its width; the resize that follows
        // fits the name again.
        const int room = std::max(kNarrowestRoomPx, label->contentsRect().width());
        if (metrics.horizontalAdvance(name + tags) <= room) return name + tags;
        const QString dots = QStringLiteral("...");
        // What remains for the name. With a room of 145, dots 9 wide and tags 30 wide it is 145 -
        // 1 - 9 - 30 = 105 pixels. When the tags alone use up the room this goes negative, and the
        // text shrinks to the dots and the tags.
        const int left = room - 1 - metrics.horizontalAdvance(dots) - metrics.horizontalAdvance(tags);
        // The full name with its tags is already known not to fit, so the search starts one
        // character shorter and goes down; the first beginning that fits is the longest.
        int n = name.size() - 1;
        while (n > 0 && metrics.horizontalAdvance(name.left(n)) > left) --n;
        if (n > 0 && metrics.horizontalAdvance(name.left(n)) > left) n = 0;
        return name.left(n) + dots + tags;
    }

    PresentCell* q;
    PanelRoom* room;
    unsigned int userId = 0;
    // Rendering the name polishes the label (its sheet's font, its state), which the label
    // reports as a change of font: that one is not answered by rendering again.
    bool rendering = false;
};

PresentCell::PresentCell(PanelRoom* room, RoomUserInfo& user, QWidget* parent)
    : QWidget(parent), ui(new Ui_PresentCell), d(new PresentCellPrivate(this, room)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    ui->phoneLabel->hide();
    // Needs the labels from setupUi and the private object, which the initialiser list has already
    // made.
    d->initByUser(user);
    ui->PresentCell_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The name is fitted again whenever the label's room or font changes.
    ui->PresentCell_nameLabel->installEventFilter(this);
}

PresentCell::~PresentCell() {
    delete ui;
}

unsigned int PresentCell::getUserID() const {
    return d->userId;
}

void PresentCell::setDisplayName(unsigned int userId) {
    QString text, toolTip;
    PresentCellPrivate::NameState state = PresentCellPrivate::Plain;
    // A call that arrives while the name is being rendered is dropped, not queued. Without this,
    // polishing the label would raise a font change, which would render again, and so on.
    if (d->rendering) return;
    d->rendering = true;
    // For a user who is not found the label keeps its former text, tool tip and state.
    if (d->getNameLabelInfoByUserId(userId, &text, &toolTip, &state)) {
        ui->PresentCell_nameLabel->setText(text);
        ui->PresentCell_nameLabel->setToolTip(toolTip);
        ui->PresentCell_nameLabel->setState(state);
    }
    // Must be reached on every way out after the flag was set, or the name would never be drawn
    // again; an early return added above has to reset it as well.
    d->rendering = false;
}

// Like the camera and audio setters below, this looks up the id it is given and does not compare
// it with the cell's own, so the caller must pick the right cell. The state is the raw one from
// the record and not the icon state that getApplyState returns.
void PresentCell::setApplyState(unsigned int userId, unsigned char state) {
    ui->PresentCell_applyLabel->setState(d->getApplyStateByUserId(userId, state));
}

void PresentCell::setCameraState(unsigned int userId, unsigned char state) {
    ui->PresentCell_cameraLabel->setState(d->getCameraStateByUserId(userId, state));
}

void PresentCell::setAudioState(unsigned int userId, unsigned char state) {
    ui->PresentCell_audioLabel->setState(d->getAudioStateByUserId(userId, state));
}

int PresentCell::getApplyState() const {
    return ui->PresentCell_applyLabel->getState();
}

int PresentCell::getCameraState() const {
    return ui->PresentCell_cameraLabel->getState();
}

int PresentCell::getAudioState() const {
    return ui->PresentCell_audioLabel->getState();
}

void PresentCell::retranslate() {
    ui->retranslateUi(this);
    // The role tags are translated text inside the name label, so the name has to be composed
    // again.
    setDisplayName(d->userId);
}

bool PresentCell::eventFilter(QObject* watched, QEvent* event) {
    // Width and font are the two inputs of fitted that can change without a call to the cell. The
    // event itself is passed on, so the label still handles it.
    if (watched == ui->PresentCell_nameLabel && !d->rendering &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        setDisplayName(d->userId);
    return QWidget::eventFilter(watched, event);
}

void PresentCell::changeEvent(QEvent* event) {
    // Qt sends this event when a translator is installed or removed, so the row renews itself
    // without a call from its owner.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void PresentCell::mousePressEvent(QMouseEvent* event) {
    IUserManager* users = panels::userManager(d->room);
    RoomUserInfo local;
    // Right 3 is the value that earns the host tag in getNameLabelInfoByUserId, so the menu opens
    // for a local host only, and for whichever mouse button was pressed.
    if (users && users->GetLocalUser(local) && local.Right == 3) {
        presentCellMenu* menu = presentCellMenu::instance();
        const QPoint corner = parentWidget() ? parentWidget()->mapToGlobal(pos()) : mapToGlobal(QPoint());
        const int m = menu->width();
        const int desktop = QApplication::desktop()->width();
        // Opens to the right of the row, or to the left where the right side would pass the
        // desktop's edge. With the corner at 1500, a 300-pixel row, a 200-pixel menu and a desktop
        // of 1920, 2000 is too far and the menu goes to 1300.
        if (corner.x() + width() + m > desktop)
            menu->move(corner.x() - m, corner.y());
        else
            menu->move(corner.x() + width(), corner.y());
        // All cells share one menu object, so room and user must be set before it is shown, or it
        // would still refer to the row pressed before.
        menu->setRoom(d->room);
        menu->setUserID(d->userId);
        menu->showWidget();
    }
    // Lets the press travel on to the parent widget, whether or not the menu was opened.
    event->ignore();
}
