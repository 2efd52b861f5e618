/*
 * Shows one registered device and carries out its rename and delete. A rename goes to the service
 * first and counts only when deviceNameSeted() brings the answer, which either adopts the edited
 * text or puts the saved name back. The state number is kept in the state label, where the menu,
 * the rename answer and a language change read it again. A deletion is confirmed by the user, done
 * through the service, and then announced to the list and to the hub.
 */
#include "ui/settings/T5ListCell.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/KVMessageBox.h"
#include "uikit/EditableLabel.h"
#include "uikit/KVLabel.h"
#include "uikit/KVToast.h"

QString T5::stateString(T5::Base::T5StateType state) {
    // Switching on the integer lets a number that the enum does not name reach the default branch.
    switch (int(state)) {
        case 1:
        case 2:
            return QObject::tr("在线");
        case 3:
            return QObject::tr("忙碌");
        case 0:
            return QObject::tr("离线");
        default:
            return QObject::tr("异常");
    }
}

class T5ListCellPrivate {
public:
    explicit T5ListCellPrivate(T5ListCell* q) : q(q) {}
    T5ListCell* q;
    uint64_t t5id = 0;
    // The name to fall back on: set by init() and replaced only after a successful rename.
    QString savedName;
    QAction* edit = nullptr;
    QAction* remove = nullptr;
};

T5ListCell::T5ListCell(QWidget* parent)
    : FilterListCell(parent), d(std::make_shared<T5ListCellPrivate>(this)) {
    setObjectName(QStringLiteral("T5ListCell"));
    resize(340, 61);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("horizontalLayoutWidget"));
    content->setGeometry(0, 0, 341, 61);
    auto* row = new QHBoxLayout(content);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(0);
    row->setContentsMargins(20, 0, 20, 0);
    auto* logo = new QLabel(content);
    logo->setObjectName(QStringLiteral("t5listcell_logo"));
    logo->setFixedSize(40, 40);
    row->addWidget(logo);
    auto* texts = new QVBoxLayout;
    texts->setObjectName(QStringLiteral("verticalLayout_2"));
    texts->setSpacing(0);
    texts->setContentsMargins(10, 0, 0, 5);
    row->addLayout(texts);
    name_ = new EditableLabel(content, true);
    name_->setObjectName(QStringLiteral("t5listcell_t5Name"));
    name_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    texts->addWidget(name_);
    auto* idLine = new QHBoxLayout;
    idLine->setObjectName(QStringLiteral("horizontalLayout"));
    idLine->setSpacing(0);
    texts->addLayout(idLine);
    idCaption_ = new KVLabel(content);
    idCaption_->setObjectName(QStringLiteral("t5listcell_lbl_id"));
    idCaption_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    idLine->addWidget(idCaption_);
    id_ = new KVLabel(content);
    id_->setObjectName(QStringLiteral("t5listcell_t5id"));
    id_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    idLine->addWidget(id_);
    idLine->addStretch();
    auto* stateColumn = new QVBoxLayout;
    stateColumn->setObjectName(QStringLiteral("verticalLayout"));
    row->addLayout(stateColumn);
    state_ = new KVLabel(content);
    state_->setObjectName(QStringLiteral("t5listcell_t5state"));
    stateColumn->addWidget(state_);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("bottom_line"));
    // The cell is 61 high, so of this 3-high frame at y 60 only the top pixel row lies inside it.
    line->setGeometry(10, 60, 320, 3);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    setAttribute(Qt::WA_AlwaysShowToolTips);
    name_->setEditable(true, false);
    name_->createLayout(true, true, true);
    name_->setMaxDisplayWidth(240);
    // The limit counts bytes, not characters: eight Chinese characters at three UTF-8 bytes each
    // already fill the 24.
    name_->setMaxLength(kNameMaxBytes, false);
    name_->allowEmpty(false, QString());
    // With Qt's automatic format, a device name containing tags would be drawn as rich text.
    name_->getLabelWidget()->setTextFormat(Qt::PlainText);

    d->edit = new QAction(this);
    d->remove = new QAction(this);
    addMenuAction(d->edit);
    addMenuAction(d->remove);
    // Connected while the cell has no device yet; init() must supply the id before an edit or a
    // delete can address the right one.
    connect(name_, &EditableLabel::textChanged, this, &T5ListCell::onNameEdited);
    connect(d->edit, &QAction::triggered, this, &T5ListCell::onEditTriggered);
    connect(d->remove, &QAction::triggered, this, &T5ListCell::onDeleteTriggered);
    connect(this, &FilterListCell::cellMenuShow, this, &T5ListCell::onMenuShow);
    retranslate();
}

T5ListCell::~T5ListCell() = default;

void T5ListCell::init(const T5::T5DeviceInfo& info) {
    d->t5id = info.t5id;
    d->savedName = QString::fromStdString(info.name);
    // Blanks keep an empty name clickable.
    if (d->savedName.isEmpty()) {
        // Both lower bounds matter: the first prevents a division by zero, the second gives at
        // least one blank when the label is narrower than a space. A width of 100 with 4-pixel
        // blanks gives 25. The blanks become the saved name too, so a failed rename restores them.
        const int blank = qMax(1, name_->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
        d->savedName = QString(qMax(1, name_->width() / blank), QLatin1Char(' '));
    }
    name_->setText(d->savedName);
    id_->setText(QString::number(d->t5id));
    updateState(T5::Base::T5StateType(info.state));
}

void T5ListCell::updateState(T5::Base::T5StateType state) {
    state_->setText(T5::stateString(state));
    const int s = int(state);
    // This number, not the text, is the cell's record of the state; onMenuShow(),
    // deviceNameSeted() and retranslate() read it back.
    state_->setState(s);
    name_->getLabelWidget()->setState(s);
    id_->setState(s);
    idCaption_->setState(s);
}

uint64_t T5ListCell::t5id() const {
    return d->t5id;
}

QString T5ListCell::savedName() const {
    return d->savedName;
}

// An empty name is refused here and never sent. Otherwise the saved name stays as it was until the
// service's answer comes back through T5DeviceList::slot_deviceNameSeted().
void T5ListCell::onNameEdited(const QString& text) {
    if (text.isEmpty()) {
        KVToast::instance()->showInWidget(this, tr("输入设备名称"), 1500);
        return;
    }
    T5::T5BizService::instance()->setT5DeviceName(d->t5id, text);
}

void T5ListCell::deviceNameSeted(bool success) {
    if (success) {
        d->savedName = name_->editText();
        KVToast::instance()->showInWidget(this, tr("已保存"), 1500);
        const int s = state_->getState();
        // The hub signal carries a name but no id, and T5MeetingUI writes that name straight into
        // its label. Rows in state 0 or 1 therefore rename without announcing it.
        if (s == 2 || s == 3) emit KVSignaler::instance()->sig_t5DeviceNameChanged(d->savedName);
    } else {
        KVToast::instance()->showInWidget(this, tr("保存失败，请检查连接后重试"), 1500);
    }
    // Serves both outcomes: after success it shows the name just adopted, after failure it undoes
    // the edit.
    name_->setText(d->savedName);
}

void T5ListCell::onEditTriggered() {
    name_->handSwitch(false);
}

void T5ListCell::onDeleteTriggered() {
    const int answer =
        KVMessageBox::question(QStringLiteral("Korvani"), tr("确定将%1删除？").arg(d->savedName),
                               KVMessageBox::OkButton, nullptr, KV::QUESTION);
    // Only the answer 0 goes on to delete; every other result leaves the device alone.
    if (answer != 0) return;
    // Copied first, because cellDeleted may cost this cell its row; after that signal nothing here
    // reads a member again.
    const uint64_t id = d->t5id;
    if (T5::T5BizService::instance()->deleteDevice(id)) {
        emit cellDeleted();
        emit KVSignaler::instance()->sig_t5DeviceDeleted(id);
    } else {
        KVToast::instance()->showInWidget(this, tr("删除失败,请重试"), 1500);
    }
}

void T5ListCell::onMenuShow(QPoint) {
    // Decided each time the menu opens, since a state push can arrive at any moment. A busy
    // device, state 3, cannot be deleted from here.
    d->remove->setVisible(state_->getState() != 3);
}

// Also run by the constructor, when the id is still 0; init() then writes the real one. The state
// text is derived again from the stored number, because the old text is in the previous language.
void T5ListCell::retranslate() {
    idCaption_->setText(QStringLiteral("ID:"));
    d->edit->setText(tr("编辑"));
    d->remove->setText(tr("删除"));
    id_->setText(QString::number(d->t5id));
    state_->setText(T5::stateString(T5::Base::T5StateType(state_->getState())));
}

void T5ListCell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    FilterListCell::changeEvent(event);
}
