// The conference core's meeting actions as fakes for the meeting service and flow tests: every
// call is recorded, each Excute answers what the test set, and the test delivers the results
// itself: the web-service ones from a thread of their own, as the web-service worker does,
// the start-up ones on the main thread. Calls also go to the stand-ins' journal. Also a recorder of the hub's meeting responses.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/flow/MeetingCore.h"
#include "app/hub/KVSignaler.h"
#include "core/actions/IAction.h"
#include "core/actions/IStartupRoomNotify.h"
#include "core/actions/MailWebServiceAction.h"
#include "support/standin/Journal.h"

namespace apptest {

struct FakeCoreState {
    std::vector<std::string> calls;
    bool startupOk = true;
    bool addOk = true;
    bool listOk = true;
    bool deleteOk = true;
    bool mailOk = true;
    std::string email;
    IStartupRoomNotify* startup = nullptr;
    IActionNotify* add = nullptr;
    IActionNotify* listAndDelete = nullptr;
    IMailActionCallBack* mail = nullptr;

    int count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }
    // A web-service result, delivered from another thread.
    static void fromWorker(IActionNotify* notify, int result, uint32_t type) {
        std::thread worker([=] { notify->OnActionResult(result, type); });
        worker.join();
    }
    void addResult(int result) { fromWorker(add, result, 3); }
    void listResult(int result) { fromWorker(listAndDelete, result, 7); }
    void deleteResult(int result) { fromWorker(listAndDelete, result, 6); }
    void mailResult(long result) {
        IMailActionCallBack* target = mail;
        std::thread worker([=] { target->OnSendEmailResult(result); });
        worker.join();
    }
    // The start-up action reports on the main thread.
    void startupResult(int result) { startup->OnActionResult(result, 4); }
};

class FakeMeetingCore : public MeetingCore {
public:
    explicit FakeMeetingCore(std::shared_ptr<FakeCoreState> state) : s_(std::move(state)) {}

    void setupStartup(bool frontLogin, IConfDataContainer*, CConfEventSink*, IStartupRoomNotify* notify) override {
        s_->startup = notify;
        (void)frontLogin;
    }
    void setStartupEmail(const std::string& email) override { s_->email = email; }
    bool startupExcute() override { return record("startup", s_->startupOk); }
    void startupCancel() override { record("startupCancel", true); }
    void startupCancelKeepRouting() override { record("startupCancelKeepRouting", true); }
    void setupWeb(IConfDataContainer*, CWebService*, IActionNotify* add, IActionNotify* listAndDelete,
                  IMailActionCallBack* mail) override {
        s_->add = add;
        s_->listAndDelete = listAndDelete;
        s_->mail = mail;
    }
    bool addExcute() override { return record("add", s_->addOk); }
    bool listExcute(int pageNo, int pageSize) override {
        return record("list(" + std::to_string(pageNo) + "," + std::to_string(pageSize) + ")", s_->listOk);
    }
    void listDone() override {}
    bool deleteExcute() override { return record("delete", s_->deleteOk); }
    bool sendMail(const std::wstring& to, const std::wstring&, const std::wstring&, uint32_t roomId, int, int,
                  const std::wstring&) override {
        return record("mail(" + QString::fromStdWString(to).toStdString() + "," + std::to_string(roomId) + ")",
                      s_->mailOk);
    }
    void writeCloseRoom(IConfDataContainer*, int reason, const char* description) override {
        record("closeRoom(" + std::to_string(reason) + "," + description + ")", true);
    }

private:
    // Also in the stand-ins' journal, so that the order against the windows shows.
    bool record(const std::string& call, bool ok) {
        s_->calls.push_back(call);
        standin::Journal::record("core::" + call);
        return ok;
    }
    std::shared_ptr<FakeCoreState> s_;
};

// Every meeting response on the hub, in order, with the thread it came on.
class HubResponses : public QObject {
public:
    struct Entry {
        std::string signal;
        bool ok;
        std::string message;
        int errorCode;
        bool appendPage;
        bool sendEmail;
        bool mainThread;
    };

    HubResponses() {
        KVSignaler* hub = KVSignaler::instance();
        auto meeting = [this](const char* name) {
            return [this, name](MeetingResponse r) {
                add({name, r.ok, r.message.toStdString(), r.errorCode, r.appendPage, false, onMain()});
            };
        };
        connect(hub, &KVSignaler::sig_meeting_startResponse, this, meeting("start"));
        connect(hub, &KVSignaler::sig_meeting_joinResponse, this, meeting("join"));
        connect(hub, &KVSignaler::sig_meeting_listRefreshResponse, this, meeting("list"));
        connect(hub, &KVSignaler::sig_meeting_deleteResponse, this, meeting("delete"));
        connect(hub, &KVSignaler::sig_meeting_scheduleResponse, this, [this](bool ok, bool mail, QString text) {
            add({"schedule", ok, text.toStdString(), -1, false, mail, onMain()});
        });
    }

    std::vector<Entry> entries;
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Entry& e : entries) out.push_back(e.signal);
        return out;
    }

private:
    static bool onMain() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
    void add(Entry e) { entries.push_back(std::move(e)); }
};

}  // namespace apptest
