#include "ui/main/MeetingCell.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>

#include "app/hub/HubRecords.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVLanguager.h"
#include "core/container/IConfDataContainer.h"
#include "ui/main/PlainText.h"
#include "ui/main/UiMainShell.h"
#include "ui_MeetingCell.h"

namespace {

// Before the row is laid out, a subject this wide or wider in the subject font is cut to a
// prefix at most kCutToPx wide, followed by "...".
constexpr int kCutFromPx = 190;
constexpr int kCutToPx = 171;
// Room kept between the subject and the date beside it, beyond the row's spacing.
constexpr int kSubjectGapPx = 4;

QFont subjectFont() {
    return QFont(QStringLiteral("Arial"), 16);
}

// The longest prefix of `subject` at most `room` wide, followed by "...".
QString cutSubject(const QString& subject, const QFontMetrics& metrics, int room) {
    // A prefix is never narrower than a shorter one.
    int fits = 0;
    for (int low = 1, high = subject.size() - 1; low <= high;) {
        const int n = low + (high - low) / 2;
        if (metrics.horizontalAdvance(subject.left(n)) <= room) {
            fits = n;
            low = n + 1;
        } else {
            high = n - 1;
        }
    }
    // A cut between the two halves of a surrogate pair would show a broken character.
    if (fits > 0 && subject.at(fits - 1).isHighSurrogate()) --fits;
    return fits > 0 ? subject.left(fits) + QStringLiteral("...") : QStringLiteral("...");
}

QString shownSubject(const QString& subject) {
    const QFontMetrics metrics(subjectFont());
    if (metrics.horizontalAdvance(subject) < kCutFromPx) return subject;
    return cutSubject(subject, metrics, kCutToPx);
}

// The whole 64-bit count of seconds: a time after 2038-01-19 keeps its date.
QDateTime localMoment(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime);
}

// "hh:mm:ss" on the 24-hour clock; in English the 12-hour clock with " AM" or " PM".
QString timeOfDay(int64_t seconds) {
    const QDateTime local = localMoment(seconds);
    if (KVLanguager::instance()->curLanguage() != KVLanguager::English)
        return local.toString(QStringLiteral("hh:mm:ss"));
    QString text = local.toString(QStringLiteral("hh:mm:ss AP"));
    text = text.left(text.lastIndexOf(QLatin1Char(' ')));
    return text + (local.time().hour() >= 12 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
}

}  // namespace

class MeetingCellPrivate {
public:
    explicit MeetingCellPrivate(MeetingCell* q) : q(q) {}

    void setActionText() {
        startAction->setText(MeetingCell::tr("开始会议"));
        deleteAction->setText(MeetingCell::tr("删除会议"));
        copyAction->setText(MeetingCell::tr("复制会议信息"));
    }

    void information(const QString& text) {
        MessageboxManage::instance()->infomation(
            5, [](MessageBoxReply) {}, MeetingCell::tr("Korvani"), text, MeessageBoxCell::OkButton,
            q->parentWidget(), KV::QUESTION, QPoint());
    }

    void start() {
        IConfDataContainer* container = uimain::container();
        if (!container) return;
        if (container->IsInMeeting()) {
            information(MeetingCell::tr("会议进行中，暂不能进行此操作。"));
            return;
        }
        if (!container->SetCurrentRoomByRoomID(roomId)) {
            information(MeetingCell::tr("未找到指定的会议室!"));
            return;
        }
        // The flow starts the room now selected in the core instead of an instant meeting.
        MeetingRequest request;
        request.simple = true;
        request.roomId = -1;
        emit KVSignaler::instance()->sig_meeting_startRequest(request);
    }

    void remove() {
        IConfDataContainer* container = uimain::container();
        if (!container) return;
        if (roomId == container->GetCurrentRoom().RoomID) {
            information(MeetingCell::tr("会议进行中，暂不能进行此操作。"));
            return;
        }
        RoomInfo room;
        if (!container->GetRoomInfoByRoomID(roomId, room)) {
            information(MeetingCell::tr("未找到指定的会议室!"));
            return;
        }
        const QPointer<MeetingCell> self(q);
        const uint32_t id = roomId;
        MessageboxManage::instance()->question(
            5,
            [self, id, room](MessageBoxReply reply) {
                if (reply != 0) return;
                IConfDataContainer* held = uimain::container();
                if (!held) return;
                held->SetProcessingRoomInfo(room);
                MeetingRequest request;
                request.simple = false;
                request.roomId = id;
                emit KVSignaler::instance()->sig_meeting_deleteRequest(request);
                // The row goes at once; a failed deletion is reported by the meeting flow.
                if (self) emit self->cellDeleted();
            },
            MeetingCell::tr("Korvani"), MeetingCell::tr("你确定删除该会议吗？"), MeessageBoxCell::OkButton,
            q->parentWidget(), KV::QUESTION, QPoint());
    }

    void copy() {
        // The captions are fixed English texts.
        QGuiApplication::clipboard()->setText(QStringLiteral("Meeting number : ") +
                                              q->ui->MeetingCell_meetingnum->text() +
                                              QStringLiteral("\nMeeting URL : ") + attendUrl);
    }

    MeetingCell* q;
    uint32_t roomId = 0;
    QString attendUrl;
    QAction* startAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* copyAction = nullptr;
};

MeetingCell::MeetingCell(QWidget* parent)
    : FilterListCell(parent),
      ui(std::make_unique<Ui_MeetingCell>()),
      d(std::make_shared<MeetingCellPrivate>(this)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    d->startAction = new QAction(this);
    d->deleteAction = new QAction(this);
    d->copyAction = new QAction(this);
    addMenuAction(d->startAction);
    addMenuAction(d->deleteAction);
    addMenuAction(d->copyAction);
    connect(d->startAction, &QAction::triggered, this, [this] { d->start(); });
    connect(d->deleteAction, &QAction::triggered, this, [this] { d->remove(); });
    connect(d->copyAction, &QAction::triggered, this, [this] { d->copy(); });
    d->setActionText();
}

MeetingCell::~MeetingCell() = default;

void MeetingCell::initData(const RoomInfo& room) {
    m_room = room;
    const QString subject = GuiCommon::convert2QString(room.RoomName);
    ui->MeetingCell_titleLabel->setText(shownSubject(subject));
    ui->MeetingCell_titleLabel->setToolTip(uimain::plainToolTip(subject));

    const bool actual = room.ActualStartTime != 0 && room.ActualEndTime != 0;
    const int64_t start = actual ? room.ActualStartTime : room.PlanStartTime;
    const int64_t end = actual ? room.ActualEndTime : room.PlanEndTime;
    // One form of dates with the documents page: the week day, the month's name, the day.
    ui->MeetingCell_ordertimeLabel->setText(GuiCommon::formatDateText(localMoment(start).date()));
    ui->MeetingCell_timeLabel->setText(timeOfDay(start) + QStringLiteral(" - ") + timeOfDay(end));
    ui->MeetingCell_meetingnum->setText(QString::number(room.LoginRoomNo));
    ui->MeetingCell_partinNo->setText(QString::number(room.AttendeeCount));

    d->roomId = room.RoomID;
    d->attendUrl = GuiCommon::convert2QString(room.AttendUrl);
    fitSubject();
}

void MeetingCell::fitSubject() {
    QLabel* title = ui->MeetingCell_titleLabel;
    QLabel* date = ui->MeetingCell_ordertimeLabel;
    // Shown, the row is laid out: the subject takes what the date leaves of it, in the font it
    // is drawn in.
    if (!isVisible()) return;
    title->ensurePolished();
    const QString subject = GuiCommon::convert2QString(m_room.RoomName);
    const QFontMetrics metrics(title->font());
    // The row's width less the date's own: never the date's place, which a long subject pushes.
    const QLayout* row = ui->horizontalLayout;
    const int spacing = std::max(0, row->spacing());
    const int room = row->geometry().right() + 1 - date->sizeHint().width() - 2 * spacing -
                     title->geometry().left() - kSubjectGapPx;
    const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
    const QString shown =
        metrics.horizontalAdvance(subject) <= room ? subject : cutSubject(subject, metrics, room - dots);
    if (title->text() != shown) title->setText(shown);
}

void MeetingCell::resizeEvent(QResizeEvent* event) {
    FilterListCell::resizeEvent(event);
    fitSubject();
}

void MeetingCell::showEvent(QShowEvent* event) {
    FilterListCell::showEvent(event);
    fitSubject();
}

QString MeetingCell::getFilterValue() const {
    return ui->MeetingCell_titleLabel->text();
}

void MeetingCell::retranslate() {
    ui->retranslateUi(this);
    initData(m_room);
    d->setActionText();
}

uint32_t MeetingCell::roomId() const {
    return d->roomId;
}

QString MeetingCell::attendUrl() const {
    return d->attendUrl;
}

void MeetingCell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    FilterListCell::changeEvent(event);
}
