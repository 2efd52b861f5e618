/*
 * Lists users who ask to enter the meeting and sends the host's answers to the room. m_users maps
 * each user id to its check box and is the record of who is waiting; the layout in the scroll area
 * only mirrors it, so a row and its map entry must go together. AddUser brings the dialog up, and
 * DelUser closes it once the map is empty. The buttons answer the checked rows through answer,
 * while the title bar's close button asks first and then leads to refuseAll.
 */
#include "ui/panels/participants/JoinRequestUI.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <vector>

#include "app/messagebox/MessageboxManage.h"
#include "platform/qt/WindowFlags.h"
#include "ui/panels/participants/PanelAccess.h"
#include "uikit/KvTitleBar.h"
#include "uikit/TextFit.h"

class Ui_JoinRequestUI {
public:
    KvTitleBar* titleBar;
    QLabel* label;
    QWidget* widget_2;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QCheckBox* selectAll;
    QPushButton* btnAgree;
    QPushButton* btnRefuse;

    void setupUi(QWidget* dialog) {
        dialog->setObjectName(QStringLiteral("JoinRequestUI"));
        dialog->resize(250, 333);
        dialog->setStyleSheet(QString());
        titleBar = new KvTitleBar(dialog);
        titleBar->setObjectName(QStringLiteral("titleBar"));
        titleBar->setGeometry(0, 0, 250, 35);
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(15, 40, 211, 25);
        widget_2 = new QWidget(dialog);
        widget_2->setObjectName(QStringLiteral("widget_2"));
        widget_2->setGeometry(15, 65, 241, 191);
        widget_2->setProperty("type", QStringLiteral("container"));
        scrollArea = new QScrollArea(widget_2);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setGeometry(2, 2, 221, 185);
        scrollArea->setMinimumSize(200, 150);
        scrollArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the row widget fill the view even with few rows, which gives the spacer below them
        // room to stretch.
        scrollArea->setWidgetResizable(true);
        scrollAreaWidgetContents = new QWidget();
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        scrollArea->setWidget(scrollAreaWidgetContents);
        selectAll = new QCheckBox(dialog);
        selectAll->setObjectName(QStringLiteral("selectAll"));
        selectAll->setGeometry(20, 260, 201, 18);
        btnAgree = new QPushButton(dialog);
        btnAgree->setObjectName(QStringLiteral("btnAgree"));
        btnAgree->setGeometry(110, 290, 61, 30);
        btnAgree->setProperty("type", QStringLiteral("left"));
        btnRefuse = new QPushButton(dialog);
        btnRefuse->setObjectName(QStringLiteral("btnRefuse"));
        btnRefuse->setGeometry(180, 290, 61, 30);
        btnRefuse->setProperty("type", QStringLiteral("right"));
        retranslateUi(dialog);
    }

    void retranslateUi(QWidget* dialog) {
        dialog->setWindowTitle(QString());
        label->setText(QCoreApplication::translate("JoinRequestUI", "申请人"));
        selectAll->setText(QCoreApplication::translate("JoinRequestUI", "选中所有"));
        btnAgree->setText(QCoreApplication::translate("JoinRequestUI", "同意"));
        btnRefuse->setText(QCoreApplication::translate("JoinRequestUI", "拒绝"));
        fitTexts();
    }

    // The texts of another language, or in the dialog's own font, fit their places.
    void fitTexts() {
        textfit::fitRow({selectAll}, Qt::AlignLeft);
        // The pair keeps its right edge: grown about its middle it ran past the dialog's.
        textfit::fitRow({btnAgree, btnRefuse}, Qt::AlignRight);
    }
};

namespace {

// The name as UTF-8 of at most `limit` bytes, cut before a character that does not fit whole.
QString limitedName(const wchar_t* name, int limit) {
    QByteArray utf8 = name ? QString::fromWCharArray(name).toUtf8() : QByteArray();
    if (utf8.size() > limit) {
        int end = limit;
        while (end > 0 && (uchar(utf8[end]) & 0xC0) == 0x80) --end;
        utf8.truncate(end);
    }
    return QString::fromUtf8(utf8);
}

}  // namespace

JoinRequestUI::JoinRequestUI(PanelRoom* room, QWidget* parent)
    : QWidget(parent), ui(new Ui_JoinRequestUI), m_room(room) {
    ui->setupUi(this);
    setWindowFlags(platform::windowFlags(Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint |
                                         Qt::WindowStaysOnTopHint));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    KvTitleBar* title = ui->titleBar;
    title->dontMoveButtons();
    title->setFlags(0x12);
    title->clearAllFunc();
    // The close button does not close the dialog itself: it only raises the question, and the
    // dialog stays until refuseAll runs.
    title->resetClosefunc([this] {
        CloseWidget();
        return true;
    });
    title->setTitle(tr("加入会议申请"));

    m_rows = new QWidget();
    m_layout = new QVBoxLayout(m_rows);
    // The expanding spacer takes the free height under the rows and keeps them at the top; it has
    // to remain the last item of the layout.
    m_spacer = new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_layout->addItem(m_spacer);
    // QScrollArea deletes its former widget here, the one setupUi made, so the pointer in `ui` is
    // redirected on the next line and does not dangle.
    ui->scrollArea->setWidget(m_rows);
    ui->scrollAreaWidgetContents = m_rows;

    connect(ui->btnAgree, &QPushButton::clicked, this, &JoinRequestUI::BtnAgreeClicked);
    connect(ui->btnRefuse, &QPushButton::clicked, this, &JoinRequestUI::BtnRefuseClicked);
    // Uses clicked and not toggled, so the setChecked(false) calls in DelUser and refuseAll do not
    // reach the rows.
    connect(ui->selectAll, &QCheckBox::clicked, this, &JoinRequestUI::BtnSelectAllClicked);
}

JoinRequestUI::~JoinRequestUI() {
    delete ui;
}

void JoinRequestUI::AddUser(unsigned int userId, const wchar_t* name) {
    // A user who knocks again gets no second row; the dialog is just shown, and the row keeps its
    // name and its check mark.
    if (m_users.contains(userId)) {
        show();
        return;
    }
    auto* box = new QCheckBox(m_rows);
    box->setFixedSize(200, 20);
    // removeItem does not delete the spacer but hands it back, so the same object can be added
    // again behind the new row.
    m_layout->removeItem(m_spacer);
    m_layout->addWidget(box);
    m_layout->addItem(m_spacer);
    m_users.insert(userId, box);

    // Peers choose their names: plain text only, escaped where Qt would read rich text.
    const QString whole = limitedName(name, kMaxNameBytes);
    box->setText(QFontMetrics(box->font()).elidedText(whole, Qt::ElideRight, 100));
    box->setToolTip(whole.toHtmlEscaped());

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Puts the dialog at the lower right of the primary screen's free area with each new row. For
    // an area of 1920 x 1040 at the origin, right() is 1919 and bottom() 1039, so a 250 x 333
    // dialog goes to (1669, 706).
    move(area.right() - width(), area.bottom() - height());
    if (!isVisible()) show();
}

// Deletes the widget at once and leaves m_users alone: callers must drop the map entry themselves
// and must not use the box afterwards.
void JoinRequestUI::removeRow(QCheckBox* box) {
    m_layout->removeWidget(box);
    box->setParent(nullptr);
    delete box;
}

void JoinRequestUI::DelUser(unsigned int userId) {
    auto it = m_users.find(userId);
    if (it != m_users.end()) {
        removeRow(it.value());
        m_users.erase(it);
    }
    // Checked also for an unknown id. The box is reset so that the next knock does not find
    // "select all" still ticked, and close() is called directly, without the question CloseWidget
    // would ask.
    if (m_users.isEmpty()) {
        ui->selectAll->setChecked(false);
        close();
    }
}

void JoinRequestUI::answer(signed char allow) {
    std::vector<unsigned int> answered;
    IConfMsgWriter* writer = panels::msgWriter(m_room);
    for (auto it = m_users.constBegin(); it != m_users.constEnd(); ++it) {
        if (!it.value()->isChecked()) continue;
        if (writer) writer->WriteAllowKnockNotify(it.key(), allow);
        answered.push_back(it.key());
    }
    // DelUser erases from m_users, which would invalidate the iterator of the loop above, so the
    // ids are collected first and removed here. Without a writer no answer is sent, yet the rows
    // still go.
    for (unsigned int id : answered) DelUser(id);
}

void JoinRequestUI::BtnAgreeClicked() {
    answer(1);
}

void JoinRequestUI::BtnRefuseClicked() {
    answer(0);
}

// Copies the state into the rows once, at the click. Rows added later start unchecked, and
// unticking a single row leaves this box as it is.
void JoinRequestUI::BtnSelectAllClicked() {
    const bool on = ui->selectAll->isChecked();
    for (QCheckBox* box : m_users) box->setChecked(on);
}

// Refuses everyone listed, checked or not. The widgets are deleted while the loop runs, but the
// map is cleared only afterwards, so the iterator stays valid.
void JoinRequestUI::refuseAll() {
    IConfMsgWriter* writer = panels::msgWriter(m_room);
    for (auto it = m_users.constBegin(); it != m_users.constEnd(); ++it) {
        if (writer) writer->WriteAllowKnockNotify(it.key(), 0);
        removeRow(it.value());
    }
    m_users.clear();
    ui->selectAll->setChecked(false);
    close();
}

void JoinRequestUI::CloseWidget() {
    // The meeting may end, deleting the dialog, while the question waits in the queue.
    QPointer<JoinRequestUI> self(this);
    // The call passes a callback and the answer may come much later, by which time rows may have
    // been added or removed; refuseAll works on those present then. A reply other than 0 leaves
    // dialog and rows untouched.
    MessageboxManage::instance()->question(
        5,
        [self](MessageBoxReply reply) {
            if (reply == 0 && self) self->refuseAll();
        },
        tr("Korvani"), tr("你还有未处理的请求，是否全部视为拒绝?"), MeessageBoxCell::OkButton, nullptr,
        KV::QUESTION, QPoint(0, 0));
}

void JoinRequestUI::retranslate() {
    ui->titleBar->setTitle(tr("加入会议申请"));
    ui->retranslateUi(this);
}

QCheckBox* JoinRequestUI::row(unsigned int userId) const {
    return m_users.value(userId, nullptr);
}

// QMap keeps its keys sorted, so the ids come in ascending order and not in the order of knocking.
QList<unsigned int> JoinRequestUI::knocking() const {
    return m_users.keys();
}

QCheckBox* JoinRequestUI::selectAllBox() const {
    return ui->selectAll;
}

// Fitted before the base class handles the event, so the dialog appears with its rows already in
// place.
void JoinRequestUI::showEvent(QShowEvent* event) {
    // The panel's sheet gives its fonts once it is polished, at the latest now.
    ui->fitTexts();
    QWidget::showEvent(event);
}
