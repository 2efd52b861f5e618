// A shell for the contact client's tests: a data container that holds the participant list
// (whose account user id the test sets), the in-meeting flag and a real configuration kept in
// a temporary folder; the signed-in flag; and a record of every other call, with the boxes
// kept so that the test can answer them. Installed for the fake's lifetime.
#pragma once

#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "core/NullConfDataContainer.h"
#include "core/config/ConfConfig.h"
#include "core/records/UserManager.h"
#include "im/ImShell.h"
#include "support/TestSupport.h"

namespace imtest {

class FakeImShell : public Im::ImShell {
public:
    // One queued box; `kind` is "question" or "information".
    struct Box {
        std::string kind;
        int level = 0;
        QString title;
        QString text;
        QString first;
        QString second;
        BoxReply reply;
    };
    // One modal box of KVMessageBox::infomation.
    struct ModalBox {
        QString title;
        QString text;
        QString button;
    };

    FakeImShell() {
        container_.config.SetConfigPath(dir(), dir());
        Im::ImShell::install(this);
    }
    ~FakeImShell() override { Im::ImShell::install(nullptr); }

    IConfDataContainer* getContainer() override { return &container_; }
    void setAccountUserId(uint32_t id) { container_.users.SetAccountUserID(id); }
    void setInMeeting(bool inMeeting) { container_.inMeeting = inMeeting; }
    // Replaces the login settings (config.xml of the fake's own folder).
    void setLoginParam(const LoginParam& login) { container_.config.WriteLoginParam(login); }
    const std::string& configDir() const { return folder_.path(); }

    bool isLogin() const override { return login_; }
    void setLogin(bool login) { login_ = login; }

    void setMeetingCloseFlag(bool closing) override {
        calls.push_back(closing ? "setCloseFlag(true)" : "setCloseFlag(false)");
    }
    void meetingCloseRequest() override { calls.push_back("closeRequest"); }
    void questionDIY(int level, const QString& title, const QString& text, const QString& first,
                     const QString& second, BoxReply reply) override {
        calls.push_back("question");
        boxes.push_back({"question", level, title, text, first, second, std::move(reply)});
    }
    void infomation(int level, const QString& title, const QString& text, BoxReply reply) override {
        calls.push_back("information");
        boxes.push_back({"information", level, title, text, {}, {}, std::move(reply)});
    }
    void clearAll() override { calls.push_back("clearAll"); }
    int messageBoxInfomation(const QString& title, const QString& text, const QString& button) override {
        calls.push_back("modal");
        modalBoxes.push_back({title, text, button});
        return 0;
    }
    void logout(bool keepCredentials) override {
        calls.push_back(keepCredentials ? "logout(true)" : "logout(false)");
    }

    // Answers the newest queued box with `reply`.
    void answer(int reply) {
        BoxReply r = boxes.back().reply;
        if (r) r(reply);
    }
    void clearRecord() {
        calls.clear();
        boxes.clear();
        modalBoxes.clear();
    }

    std::vector<std::string> calls;
    std::vector<Box> boxes;
    std::vector<ModalBox> modalBoxes;

private:
    std::wstring dir() const { return QString::fromStdString(folder_.path() + "/").toStdWString(); }

    struct Container : kvtest::NullConfDataContainer {
        IUserManager* GetUserManager() override { return &users; }
        IConfConfig* GetConfConfig() override { return &config; }
        bool IsInMeeting() override { return inMeeting; }
        CUserManager users;
        CConfConfig config;
        bool inMeeting = false;
    };
    kvtest::TempDir folder_;
    Container container_;
    bool login_ = false;
};

}  // namespace imtest
