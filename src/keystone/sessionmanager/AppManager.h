// The applications this session manager accepts sessions for: each application id has the
// notify that its accepted sessions report to and the one security type it accepts.
// Registration runs on client threads, verification on the manager's working threads; one
// lock serialises them.
#pragma once

#include <cstdint>
#include <map>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/framework/ResultCodes.h"

namespace SESSIONMGR {

class CAppManager {
public:
    struct Application {
        WBASE_NOTIFY notify;
        uint8_t securityType;
    };

    // Answers 1.
    int Init();
    // Forgets every application.
    void Release();

    // 0x80004003 for a null notify; 0x80004005 for a security type the factory does not
    // know or an id already registered; otherwise 0. The notify is copied.
    HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType);
    // Removes the application when present; 0.
    HRESULT UnRegisterApplication(uint16_t appId);

    // False for an unknown application (outputs untouched). A known one sets `chosenType`
    // and `notify` to its own and answers whether its type is among the first
    // `offeredCount` of `offeredTypes`.
    bool VerifySessionReq(uint16_t appId, uint8_t offeredCount, const uint8_t* offeredTypes,
                          uint8_t& chosenType, WBASE_NOTIFY& notify);

private:
    WBASELIB::WLock m_Lock;
    std::map<uint16_t, Application> m_Applications;
};

}  // namespace SESSIONMGR
