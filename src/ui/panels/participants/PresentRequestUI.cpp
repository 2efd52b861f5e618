/*
 * Shows open presenter applications as radio rows and sends the answer for the checked one. The
 * map from user id to row drives the dialog: data state 1 adds an entry, another state or the
 * user's leaving removes it, and the dialog hides when the map is empty. Agree and refuse both go
 * through answer(), which writes the new state to the room and removes the row itself without
 * waiting for a notice. The rows lie in a layout whose order mirrors the map's key order, so both
 * must change together.
 */
#include "ui/panels/participants/PresentRequestUI.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <iterator>

#include "app/shell/GuiCommon.h"
#include "platform/qt/WindowFlags.h"
#include "ui/panels/participants/PanelAccess.h"
#include "uikit/KvTitleBar.h"
#include "uikit/TextFit.h"

class Ui_PresentRequestUI {
public:
    KvTitleBar* titleBar;
    QLabel* label;
    QPushButton* btnAgree;
    QPushButton* btnRefuse;
    QWidget* widget_2;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;

    void setupUi(QWidget* dialog) {
        dialog->setObjectName(QStringLiteral("PresentRequestUI"));
        dialog->resize(230, 300);
        dialog->setStyleSheet(QString());
        titleBar = new KvTitleBar(dialog);
        titleBar->setObjectName(QStringLiteral("titleBar"));
        titleBar->setGeometry(0, 0, 250, 35);
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(15, 40, 211, 25);
        btnAgree = new QPushButton(dialog);
        btnAgree->setObjectName(QStringLiteral("btnAgree"));
        btnAgree->setGeometry(30, 260, 75, 30);
        btnAgree->setProperty("type", QStringLiteral("left"));
        btnRefuse = new QPushButton(dialog);
        btnRefuse->setObjectName(QStringLiteral("btnRefuse"));
        btnRefuse->setGeometry(123, 260, 75, 30);
        btnRefuse->setProperty("type", QStringLiteral("right"));
        widget_2 = new QWidget(dialog);
        widget_2->setObjectName(QStringLiteral("widget_2"));
        widget_2->setGeometry(15, 65, 213, 191);
        widget_2->setProperty("type", QStringLiteral("container"));
        scrollArea = new QScrollArea(widget_2);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        // Leaves one pixel of the container free at the left, top and right: 1 + 211 + 1 makes its
        // width of 213.
        scrollArea->setGeometry(1, 1, 211, 185);
        scrollArea->setMinimumSize(200, 150);
        scrollArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setWidgetResizable(true);
        // Only holds the place until the constructor puts the widget with the rows there.
        scrollAreaWidgetContents = new QWidget();
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        scrollArea->setWidget(scrollAreaWidgetContents);
        retranslateUi(dialog);
    }

    void retranslateUi(QWidget* dialog) {
        dialog->setWindowTitle(QString());
        label->setText(QCoreApplication::translate("PresentRequestUI", "申请用户:"));
        btnAgree->setText(QCoreApplication::translate("PresentRequestUI", "同意"));
        btnRefuse->setText(QCoreApplication::translate("PresentRequestUI", "拒绝"));
        // Comes after the texts are set, because the fit is made for the texts shown.
        fitTexts();
    }

    // The texts of another language, or in the dialog's own font, fit their places.
    void fitTexts() {
        textfit::fitRow({label}, Qt::AlignLeft);
        textfit::fitRow({btnAgree, btnRefuse}, Qt::AlignHCenter);
    }
};

namespace {

// The bottom-right corner of the primary screen's available area.
void placeBottomRight(QWidget* dialog) {
    // QRect::right() is left + width - 1. On an area of 1920 x 1040 at the origin the corner is
    // (1919, 1039), so a dialog of 230 x 300 goes to (1689, 739).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    dialog->move(area.right() - dialog->width(), area.bottom() - dialog->height());
}

}  // namespace

PresentRequestUI::PresentRequestUI(PanelRoom* room, QWidget* parent)
    : QWidget(parent), ui(new Ui_PresentRequestUI), m_room(room) {
    ui->setupUi(this);
    setWindowFlags(platform::windowFlags(Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint |
                                         Qt::WindowStaysOnTopHint));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    KvTitleBar* title = ui->titleBar;
    title->setFlags(0x12);
    title->clearAllFunc();
    title->resetClosefunc([this] { return close(); });
    title->setTitle(tr("主讲申请"));

    m_rows = new QWidget();
    m_layout = new QVBoxLayout(m_rows);
    // Takes up the height the rows leave free, so that a few rows stay together at the top instead
    // of spreading over the area.
    m_spacer = new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_layout->addItem(m_spacer);
    ui->scrollArea->setWidget(m_rows);  // deletes the form's contents widget
    // The old contents widget no longer exists after the call above, so the form's pointer has to
    // move to the new one.
    ui->scrollAreaWidgetContents = m_rows;

    connect(ui->btnAgree, &QPushButton::clicked, this, &PresentRequestUI::BtnAgreeClicked);
    connect(ui->btnRefuse, &QPushButton::clicked, this, &PresentRequestUI::BtnRefuseClicked);
    // Only leaving is heard from the room here; applications arrive through OnUserDataState.
    if (room) connect(room, &PanelRoom::userLeave, this, &PresentRequestUI::onUserLeave);
}

PresentRequestUI::~PresentRequestUI() {
    // Frees the struct of pointers only. The widgets in it are children of the dialog and go with
    // it.
    delete ui;
}

QString PresentRequestUI::rowText(const QString& name) {
    // Cutting starts at 160 px but goes down to 146, which holds back 14 px for the dots. A name
    // of 159 px is returned whole; one of 170 px loses characters from its end until at most 146
    // px are left.
    const QFontMetrics metrics(QFont(QStringLiteral("Arial"), 12));
    if (metrics.horizontalAdvance(name) < 160) return name;
    QString cut = name;
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut) > 146) cut.chop(1);
    return cut + QStringLiteral("...");
}

// State 1 is an open application. Any other state closes it, so the row also goes when the
// application ends by some way other than these buttons.
void PresentRequestUI::OnUserDataState(unsigned int userId, unsigned char state) {
    if (state == 1)
        AddUser(userId);
    else
        DelUser(userId);
}

void PresentRequestUI::AddUser(unsigned int userId) {
    // A repeated application adds no second row and keeps the current selection; it only brings
    // the dialog up again.
    if (m_users.contains(userId)) {
        show();
        return;
    }
    auto* button = new QRadioButton(m_rows);
    button->setFixedSize(200, 20);
    // Rows stay in id order whatever order the applications came in; the spacer stays last.
    const auto at = m_users.insert(userId, button);
    // The map iterates in key order, so the distance from its start is the row's place. With 5 and
    // 9 listed, 7 comes at distance 1, between them; 12 would come at distance 2, behind both and
    // still ahead of the spacer.
    m_layout->insertWidget(static_cast<int>(std::distance(m_users.begin(), at)), button);

    RoomUserInfo user;
    if (IUserManager* users = panels::userManager(m_room)) users->GetUser(userId, user);
    const QString name = GuiCommon::convert2QString(user.DisplayName);
    // Peers choose their names: plain text only, never rich text.
    button->setText(rowText(name));
    // Holds the full name, since the row may show it cut.
    button->setToolTip(name.toHtmlEscaped());

    placeBottomRight(this);
    // While the room reports participantsShown() the row is added but the dialog stays hidden, and
    // one already open is hidden too. Without a room the dialog is shown.
    setVisible(!(m_room && m_room->participantsShown()));
}

// Accepts an id without a row, because onUserLeave passes on everyone who leaves, applicant or
// not.
void PresentRequestUI::DelUser(unsigned int userId) {
    auto it = m_users.find(userId);
    if (it != m_users.end()) {
        QRadioButton* button = it.value();
        m_layout->removeWidget(button);
        m_users.erase(it);
        button->setParent(nullptr);
        // Can be deleted at once: the row is already out of the layout and the map, and a click
        // that leads here comes from agree or refuse, not from this button.
        delete button;
    }
    if (m_users.isEmpty()) hide();
}

void PresentRequestUI::answer(unsigned char state) {
    unsigned int chosen = 0;
    bool found = false;
    for (auto it = m_users.constBegin(); it != m_users.constEnd(); ++it) {
        // Radio buttons with the same parent exclude one another, so at most one row is checked
        // and the first hit is the answer. With none checked, nothing is sent.
        if (it.value()->isChecked()) {
            chosen = it.key();
            found = true;
            break;
        }
    }
    if (!found) return;
    // The id was copied out of the map, so it stays usable even if the row is removed while the
    // state is being written.
    if (IConfMsgWriter* writer = panels::msgWriter(m_room)) writer->WriteUserDataState(chosen, state);
    if (chosen != 0) DelUser(chosen);
}

void PresentRequestUI::BtnAgreeClicked() {
    // 2 is the data state that the participant list marks as Presenter, and 0 the one that clears
    // the mark.
    answer(2);
}

void PresentRequestUI::BtnRefuseClicked() {
    answer(0);
}

void PresentRequestUI::onUserLeave(DWORD userId) {
    DelUser(userId);
}

// The rows are left alone, as they show participants' names and no translated text.
void PresentRequestUI::retranslate() {
    ui->titleBar->setTitle(tr("主讲申请"));
    ui->retranslateUi(this);
}

QRadioButton* PresentRequestUI::row(unsigned int userId) const {
    return m_users.value(userId, nullptr);
}

QList<unsigned int> PresentRequestUI::applicants() const {
    return m_users.keys();
}

void PresentRequestUI::showEvent(QShowEvent* event) {
    // The panel's sheet gives its fonts once it is polished, at the latest now.
    ui->fitTexts();
    QWidget::showEvent(event);
}
