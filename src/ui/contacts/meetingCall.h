// Both sides of calling a contact into a meeting over instant messages. As the invitee it
// watches the pushed chat messages, shows an invitation in MeetingCallDialog for the
// configured time, answers accept (after asking the meeting flow to leave the running
// meeting and join the invitation's), refuse or, while one is shown, busy. As the inviter it
// judges the answers to the user's own invitation, which the details window announces with
// expectAnswer, and tells the user what came back. Main thread only; one per process, owned
// by the contact-details window.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "Im.Base.pb.h"
#include "Im.User.pb.h"
#include "app/hub/HubRecords.h"
#include "ui/contacts/LinkmanTimes.h"

class MeetingCallDialog;
class meetingCallPrivate;

class meetingCall : public QObject {
    Q_OBJECT

public:
    explicit meetingCall(QObject* parent = nullptr, const LinkmanTimes& times = LinkmanTimes());
    ~meetingCall() override;

    // The name of the contact about to be invited, for the texts about the answer.
    void setInvitedManName(QString& name);
    // The invitation to `contactId` for meeting `meetingId` is out and its timer runs: only
    // its answer counts from now on, until stopExpecting.
    void expectAnswer(uint64_t contactId, uint64_t meetingId);
    void stopExpecting();

    // Sends an answer (type 257) to the recorded inviter from the recorded own id.
    void sendResponseMsg2Inviter(Im::Base::MeetingInviteType accept, unsigned long long meetingId,
                                 unsigned int deviceType);
    // Restores the dialog from minimised and hides it; its timer keeps running.
    void hideChildWidget();

    MeetingCallDialog* dialog() const;

signals:
    // An answer to the user's own invitation arrived with accept 0, 1 or 2.
    void sgl_inviteerRspMeetingReq();

private slots:
    void onChatMessage(bool ok, Im::User::IMMsgData& msg, uint16_t command);
    void onAccept();
    void onRefuse();
    void onJoinResponse(MeetingResponse response);

private:
    std::shared_ptr<meetingCallPrivate> d;
};
