/*
 * Shows the current meeting in a grid of key and value labels, with the name in an inline editor
 * that is editable for the chair. The first active() fills the values from the room record and
 * marks the page active. From then on m_lastName holds the last accepted name, and an empty edit,
 * whether it arrives by textChanged, change() or simpleSave(), is replaced by it. A new name is
 * sent to the server in simpleSave() alone, so editing by itself changes nothing outside this
 * widget.
 */
#include "ui/settings/MeetingInfoWidget.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/hub/KVSignaler.h"
#include "app/shell/GuiCommon.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "core/records/RoomRecords.h"
#include "ui/main/UiMainShell.h"
#include "uikit/EditableLabel.h"
#include "uikit/KVLabel.h"
#include "uikit/KVToast.h"

namespace {

constexpr int kNameBytes = 120;
// Gives the editor its first elision limit, 400 - 10 = 390 pixels; eventFilter() replaces it with
// the real width on the first resize.
constexpr int kDesignedNameWidth = 400;
constexpr int kNameMargin = 10;

void selectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                   Qt::LinksAccessibleByMouse);
    // What the server sends is shown as it stands, never as markup.
    label->setTextFormat(Qt::PlainText);
}

}  // namespace

MeetingInfoWidget::MeetingInfoWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MeetingInfoWidget"));
    resize(520, 400);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The grid is a child of the page and the labels are children of the grid, so Qt deletes them
    // all and the raw member pointers need no cleanup.
    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("gridLayoutWidget"));
    m_grid->setGeometry(0, 0, 491, 239);
    auto* layout = new QGridLayout(m_grid);
    layout->setObjectName(QStringLiteral("gridLayout"));
    layout->setContentsMargins(10, 10, 0, 0);
    auto key = [this](const char* name) {
        auto* label = new QLabel(m_grid);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    };
    m_nameKey = key("lbl_meetinginfo_title_key");
    m_numberKey = key("lbl_meetinginfo_num_key");
    m_chairKey = key("lbl_meetinginfo_host_key");
    m_linkKey = key("lbl_meetinginfo_url_key");
    m_name = new EditableLabel(m_grid, false);
    m_name->setObjectName(QStringLiteral("lbl_meetinginfo_title_value"));
    // The values take what the keys leave of the row, in any language: the name is elided to
    // its own width less the editor's margin, as 390 pixels were to the 400 designed.
    m_name->setFixedHeight(30);
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_name->installEventFilter(this);
    m_number = new QLabel(m_grid);
    m_number->setObjectName(QStringLiteral("lbl_meetinginfo_num_value"));
    selectable(m_number);
    m_chair = new QLabel(m_grid);
    m_chair->setObjectName(QStringLiteral("lbl_meetinginfo_host_value"));
    m_chair->setWordWrap(true);
    selectable(m_chair);
    m_link = new QLabel(m_grid);
    m_link->setObjectName(QStringLiteral("lbl_meetinginfo_url_value"));
    m_link->setWordWrap(true);
    selectable(m_link);
    layout->addWidget(m_nameKey, 0, 0);
    layout->addWidget(m_name, 0, 1);
    layout->addWidget(m_numberKey, 1, 0);
    layout->addWidget(m_number, 1, 1);
    layout->addWidget(m_chairKey, 2, 0);
    layout->addWidget(m_chair, 2, 1);
    layout->addWidget(m_linkKey, 3, 0);
    layout->addWidget(m_link, 3, 1);
    layout->setColumnStretch(1, 1);

    // The editor is set up before textChanged is connected, so nothing it emits while being built
    // can reach setMeetingName().
    setupEditor();
    m_name->setMaxLength(kNameBytes);
    m_name->setMaxDisplayWidth(kDesignedNameWidth - kNameMargin);
    connect(m_name, &EditableLabel::textChanged, this, &MeetingInfoWidget::setMeetingName);
    retranslate();
}

MeetingInfoWidget::~MeetingInfoWidget() = default;

// Without a container or a user manager the answer is false, which leaves the name read-only.
bool MeetingInfoWidget::isChair() const {
    IConfDataContainer* container = uimain::container();
    IUserManager* users = container ? container->GetUserManager() : nullptr;
    return users && users->GetLocalUserID() == users->GetHostUserID();
}

// Runs in the constructor and again in init(), because who is the chair may be known only by the
// time the page is shown. The label and the line edit are fetched anew and checked for null each
// time.
void MeetingInfoWidget::setupEditor() {
    m_name->setEditable(isChair(), true);
    m_name->createLayout(true, true, true);
    if (KVLabel* label = m_name->getLabelWidget()) label->setTextFormat(Qt::PlainText);
    if (QLineEdit* edit = m_name->getLineEdit()) edit->setObjectName(QStringLiteral("meetingNameEdit"));
}

// Later calls return at once, so coming back to the page keeps an unsaved edit instead of loading
// the room's name over it. Being active is also what makes the dialog save this page.
void MeetingInfoWidget::active() {
    if (isActive()) return;
    init();
    setActive(true);
}

bool MeetingInfoWidget::init() {
    setupEditor();
    IConfDataContainer* container = uimain::container();
    if (!container) return true;
    RoomInfo& room = container->GetCurrentRoom();
    // A record with no id, no number and no name describes no meeting; the controls then keep what
    // they show.
    if (room.RoomID == 0 && room.LoginRoomNo == 0 && room.RoomName.empty()) return true;
    // The fallback name is stored before the editor gets its text, so a textChanged sent by
    // setText() already finds the new value.
    m_lastName = GuiCommon::convert2QString(room.RoomName);
    m_name->setText(m_lastName);
    m_number->setText(QStringLiteral("%1").arg(room.LoginRoomNo));
    if (IUserManager* users = container->GetUserManager()) {
        RoomUserInfo chair;
        // If the host is not found in the user list, the chair label is left as it was.
        if (users->GetUser(users->GetHostUserID(), chair))
            m_chair->setText(GuiCommon::convert2QString(chair.DisplayName));
    }
    m_link->setText(GuiCommon::convert2QString(room.AttendUrl));
    return true;
}

void MeetingInfoWidget::setMeetingName(const QString& name) {
    if (!name.isEmpty()) {
        m_lastName = name;
        return;
    }
    // m_lastName is left untouched on this path, so repeated empty edits keep coming back to the
    // same name.
    m_name->setText(m_lastName);
    KVToast::instance()->showInWidget(this, tr("请输入会议室名称!"), 1500);
}

void MeetingInfoWidget::change() {
    if (isActive() && m_name->editText().isEmpty()) setMeetingName(QString());
}

// Returns true on each path, also when nothing is sent. An empty edit is refused as in
// setMeetingName(), and a name equal to the room's current one causes no message.
bool MeetingInfoWidget::simpleSave() {
    IConfDataContainer* container = uimain::container();
    if (!container) return true;
    const QString text = m_name->editText();
    const QString roomName = GuiCommon::convert2QString(container->GetCurrentRoom().RoomName);
    if (text.isEmpty()) {
        setMeetingName(QString());
        return true;
    }
    if (text == roomName) return true;
    IConfMsgWriter* writer = container->GetMsgWriter();
    if (!writer) return true;
    // The UTF-8 buffer is a temporary that dies at the end of this statement, so the pointer is
    // valid only during the call.
    writer->WriteModifyMeetingName(text.toUtf8().constData());
    emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
    return true;
}

// A press beside the name ends an edit in progress: the text goes through the same check as any
// other edit, then the editor loses the focus. The position has to be mapped first, because the
// editor sits inside the grid and rect() is in its own coordinates.
void MeetingInfoWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint inName = m_name->mapFrom(this, event->pos());
    if (!m_name->rect().contains(inName) && m_name->isEditing()) {
        setMeetingName(m_name->text());
        m_name->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

bool MeetingInfoWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_name && event->type() == QEvent::Resize) {
        // An editor 300 pixels wide gets a limit of 290. Setting the same text again applies the
        // new limit, but not during an edit, where it would overwrite what the user is typing.
        m_name->setMaxDisplayWidth(m_name->width() - kNameMargin);
        if (!m_name->text().isEmpty() && !m_name->isEditing()) m_name->setText(m_name->text());
    }
    // The resize is only observed here; passing it on lets the editor handle it as well.
    return QWidget::eventFilter(watched, event);
}

// Only the keys are translated; the values are meeting data and stay the same in any language.
void MeetingInfoWidget::retranslate() {
    m_nameKey->setText(tr("会议主题："));
    m_numberKey->setText(tr("会议号："));
    m_chairKey->setText(tr("主席："));
    m_linkKey->setText(tr("会议链接："));
}

void MeetingInfoWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
