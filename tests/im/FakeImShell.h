// A shell for the contact client's tests: a data container that holds only a participant
// list, whose account user id the test sets, and the signed-in flag, which the test sets.
// Installed for the fake's lifetime.
#pragma once

#include "core/NullConfDataContainer.h"
#include "core/UserManager.h"
#include "im/ImShell.h"

namespace imtest {

class FakeImShell : public Im::ImShell {
public:
    FakeImShell() { Im::ImShell::install(this); }
    ~FakeImShell() override { Im::ImShell::install(nullptr); }

    IConfDataContainer* getContainer() override { return &container_; }
    void setAccountUserId(uint32_t id) { container_.users.SetAccountUserID(id); }
    bool isLogin() const override { return login_; }
    void setLogin(bool login) { login_ = login; }

private:
    struct Container : kvtest::NullConfDataContainer {
        IUserManager* GetUserManager() override { return &users; }
        CUserManager users;
    };
    Container container_;
    bool login_ = false;
};

}  // namespace imtest
