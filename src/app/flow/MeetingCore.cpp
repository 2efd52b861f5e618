/*
 * Puts the room start-up action and the add, list, delete and mail actions behind the MeetingCore
 * interface, and makes such objects through a factory. The setup calls pass each action its
 * collaborators, and the remaining calls mostly forward to one action each. The setup for a group
 * of actions therefore belongs before the first call that runs one of them.
 */
#include "app/flow/MeetingCore.h"

#include "core/actions/MailWebServiceAction.h"
#include "core/actions/MeetingWebServiceAction.h"
#include "core/actions/StartupRoomAction.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"

namespace {

class CoreActions : public MeetingCore {
public:
    void setupStartup(bool frontLogin, IConfDataContainer* container, CConfEventSink* sink,
                      IStartupRoomNotify* notify) override {
        startup_.SetFrontLogin(frontLogin);
        startup_.SetDataContainer(container);
        startup_.SetEventSink(sink);
        startup_.SetNotify(notify);
    }
    void setStartupEmail(const std::string& email) override { startup_.SetUserEmail(email); }
    bool startupExcute() override { return startup_.Excute(); }
    void startupCancel() override { startup_.Cancel(); }
    void startupCancelKeepRouting() override { startup_.CancelWithoutFreeEventCallback(); }

    // List and delete report to the same notify object, while add has its own. Mail gets no web
    // service here and reports through a different callback type.
    void setupWeb(IConfDataContainer* container, CWebService* service, IActionNotify* addNotify,
                  IActionNotify* listAndDeleteNotify, IMailActionCallBack* mailCallback) override {
        add_.SetDataContainer(container);
        add_.SetWebService(service);
        add_.SetNotify(addNotify);
        list_.SetDataContainer(container);
        list_.SetWebService(service);
        list_.SetNotify(listAndDeleteNotify);
        delete_.SetDataContainer(container);
        delete_.SetWebService(service);
        delete_.SetNotify(listAndDeleteNotify);
        mail_.SetDataContainer(container);
        mail_.SetCallback(mailCallback);
    }
    bool addExcute() override { return add_.Excute(); }
    bool listExcute(int pageNo, int pageSize) override { return list_.Excute(pageNo, pageSize); }
    void listDone() override { list_.Done(); }
    bool deleteExcute() override { return delete_.Excute(); }
    bool sendMail(const std::wstring& to, const std::wstring& subject, const std::wstring& content, uint32_t roomId,
                  int standardOffset, int daylightOffset, const std::wstring& timeZoneText) override {
        // These pointers belong to the caller's strings and are good only while those live
        // unchanged.
        return mail_.SendEMail(to.c_str(), subject.c_str(), content.c_str(), roomId, standardOffset, daylightOffset,
                               timeZoneText.c_str());
    }

    // With a null container, or one without a writer, nothing is written and the caller is not
    // told.
    void writeCloseRoom(IConfDataContainer* container, int reason, const char* description) override {
        if (IConfMsgWriter* writer = container ? container->GetMsgWriter() : nullptr)
            writer->WriteCloseRoom(reason, description);
    }

    // The body runs while every member is still alive; afterwards they are destroyed in reverse
    // order of declaration, delete_ first and startup_ last.
    ~CoreActions() override {
        // The web-service actions stop reporting before they go.
        list_.Done();
        add_.Done();
        delete_.Done();
        mail_.Done();
    }

private:
    CStartupRoomAction startup_;
    CAddMeetingAction add_;
    CGetMeetingLstAction list_;
    CMailAction mail_;
    CDelMeetingAction delete_;
};

}  // namespace

// Each call builds a separate set of actions, which the caller owns.
std::unique_ptr<MeetingCore> realMeetingCore() {
    return std::make_unique<CoreActions>();
}
