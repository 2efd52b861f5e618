#include "ui/main/MeetingListWidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include "app/flow/MeetingImpl.h"
#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KorvaniApp.h"
#include "app/windows/MeetingWindows.h"
#include "core/container/IConfDataContainer.h"
#include "ui/main/MeetingCell.h"
#include "ui/main/UiMainShell.h"

namespace {

constexpr int kTipsWidth = 350;

KorvaniApp* application() {
    return qobject_cast<KorvaniApp*>(QCoreApplication::instance());
}

}  // namespace

class MeetingListWidgetPrivate {
public:
    explicit MeetingListWidgetPrivate(MeetingListWidget* q) : q(q) {}

    void addMeetingCell(const RoomInfo& room) {
        // Made in the viewport it is shown in: the row shows it, a move would cost a second
        // show.
        auto* cell = new MeetingCell(q->viewport());
        cell->initData(room);
        q->addCell(cell);
    }

    void information(const QString& text) {
        MessageboxManage::instance()->infomation(
            5, [](MessageBoxReply) {}, MeetingListWidget::tr("Korvani"), text, MeessageBoxCell::OkButton,
            q->parentWidget(), KV::QUESTION, QPoint());
    }

    // Offers, once per sign-in, to re-enter the first meeting still in progress other than
    // the current room.
    void checkMeetingReEnter(std::list<RoomInfo>* rooms) {
        KorvaniApp* app = application();
        if (!app || !app->isFirstLoadingMeetingList()) return;
        app->setFirstLoadingMeetingList(false);
        IConfDataContainer* container = uimain::container();
        if (!container || container->IsInMeeting()) return;
        IMeetingManager* meetings = app->getMeetingManager();
        if (meetings && meetings->getMeetingUi()) return;

        const uint32_t current = container->GetCurrentRoom().RoomID;
        const RoomInfo* offered = nullptr;
        for (const RoomInfo& room : *rooms) {
            if (room.Status == 1 && room.RoomID != current) {
                offered = &room;
                break;
            }
        }
        if (!offered) return;
        const uint32_t roomId = offered->RoomID;
        // The box shows plain text, so the service's subject appears as typed.
        const QString text = MeetingListWidget::tr("'%1'会议正在进行中,是否再次进入？")
                                 .arg(GuiCommon::convert2QString(offered->RoomName));
        const QPointer<MeetingListWidget> self(q);
        MessageboxManage::instance()->question(
            4,
            [self, roomId](MessageBoxReply reply) {
                if (self) self->d->answerReEnter(roomId, reply == 0);
            },
            MeetingListWidget::tr("Korvani"), text, MeessageBoxCell::OkButton, nullptr, KV::QUESTION,
            QPoint());
    }

    void answerReEnter(uint32_t roomId, bool enter) {
        IConfDataContainer* container = uimain::container();
        if (!container) return;
        if (!enter) {
            for (RoomInfo& room : container->GetRoomList()) {
                if (room.RoomID == roomId) room.Status = 0;
            }
            return;
        }
        if (container->IsInMeeting()) {
            information(MeetingListWidget::tr("会议进行中，暂不能进行此操作。"));
            return;
        }
        if (!container->SetCurrentRoomByRoomID(roomId)) {
            information(MeetingListWidget::tr("无效的会议室号!"));
            return;
        }
        MeetingRequest request;
        request.simple = true;
        request.roomId = -1;
        emit KVSignaler::instance()->sig_meeting_startRequest(request);
    }

    MeetingListWidget* q;
    KVSignalerGuard guard;
    MeetingImpl* meetingImpl = nullptr;
    bool loading = false;
    QString filterText;
    // A next page was asked for and its answer has not arrived: a second scroll to the end
    // asks nothing, or the same page would be asked and appended twice.
    bool nextPagePending = false;
};

MeetingListWidget::MeetingListWidget(QWidget* parent)
    : FilterListWidget(parent), d(std::make_shared<MeetingListWidgetPrivate>(this)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Every row is a meeting cell of one size: the view lays the rows out without asking each.
    setUniformItemSizes(true);
    KVSignaler* hub = KVSignaler::instance();
    d->guard.append(hub, "2sig_meeting_startResponse(MeetingResponse)", this,
                    "1slot_meetingStartResponse(MeetingResponse)");
    d->guard.append(hub, "2sig_meeting_listRefreshRequest()", this, "1slot_meetingListRefreshRequest()");
    d->guard.append(hub, "2sig_meeting_listRefreshResponse(MeetingResponse)", this,
                    "1slot_meetingListRefreshResponse(MeetingResponse)");
    setEmptyTipsWidth(kTipsWidth);
}

MeetingListWidget::~MeetingListWidget() = default;

void MeetingListWidget::init() {}

void MeetingListWidget::clearData() {
    clear();
    checkEmptyTips();
}

void MeetingListWidget::setMeetingImpl(MeetingImpl* meetingImpl) {
    d->meetingImpl = meetingImpl;
}

QString MeetingListWidget::emptyTips() const {
    return tr("你还没有任何会议记录");
}

QString MeetingListWidget::noExistTips() const {
    return tr("会议记录中搜索不到记录");
}

void MeetingListWidget::onScrollToLastItem() {
    if (!d->filterText.isEmpty() || d->loading || d->nextPagePending) return;
    if (!d->meetingImpl) {
        qWarning() << "meeting impl is nullptr";
        return;
    }
    // Once the last page is loaded the service asks nothing; the flag then waits for the
    // answer of the next refresh, which there is nothing to load before.
    d->nextPagePending = true;
    d->meetingImpl->loadListNextPage(true);
}

void MeetingListWidget::slot_meetingStartResponse(MeetingResponse response) {
    if (response.ok) emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
}

void MeetingListWidget::slot_meetingListRefreshRequest() {
    d->loading = true;
}

void MeetingListWidget::slot_meetingListRefreshResponse(MeetingResponse response) {
    d->nextPagePending = false;
    if (!response.ok) {
        // The meeting flow reports the failure; the rows stay.
        d->loading = false;
        return;
    }
    IConfDataContainer* container = uimain::container();
    if (container) {
        const MeetingListPage page = container->GetMeetingListPage();
        std::list<RoomInfo>& rooms = container->GetRoomList();
        if (page.PageNo == 1) clear();
        const long long first = (long long)(page.PageNo - 1) * page.PageSize;
        if (first >= 0 && (long long)rooms.size() > first) {
            auto it = rooms.begin();
            std::advance(it, first);
            for (; it != rooms.end(); ++it) d->addMeetingCell(*it);
            if (!d->filterText.isEmpty()) filterItem(d->filterText);
            if (first == 0) setCurrentRow(0);
            d->checkMeetingReEnter(&rooms);
        }
    }
    checkEmptyTips();
    d->loading = false;
}

void MeetingListWidget::slot_filterTextChange(const QString& text) {
    if (text.compare(d->filterText, Qt::CaseInsensitive) == 0) return;
    d->filterText = text;
    filterItem(text);
}
