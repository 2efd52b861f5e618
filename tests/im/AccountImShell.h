// The least shell of the contact client: an account that is known, no sign-in flag, and boxes,
// meeting and sign-out calls that do nothing. For the benchmark and the fuzz target, which
// drive the store without a user; tests that watch the shell use FakeImShell.
#pragma once

#include "core/NullConfDataContainer.h"
#include "core/records/UserManager.h"
#include "im/ImShell.h"

namespace imtest {

class AccountImShell : public Im::ImShell {
public:
    explicit AccountImShell(uint32_t accountUserId) { container_.users.SetAccountUserID(accountUserId); }
    IConfDataContainer* getContainer() override { return &container_; }
    bool isLogin() const override { return false; }
    void setMeetingCloseFlag(bool) override {}
    void meetingCloseRequest() override {}
    void questionDIY(int, const QString&, const QString&, const QString&, const QString&, BoxReply) override {
    }
    void infomation(int, const QString&, const QString&, BoxReply) override {}
    void clearAll() override {}
    int messageBoxInfomation(const QString&, const QString&, const QString&) override { return 0; }
    void logout(bool) override {}

private:
    struct Container : kvtest::NullConfDataContainer {
        IUserManager* GetUserManager() override { return &users; }
        CUserManager users;
    };
    Container container_;
};

}  // namespace imtest
