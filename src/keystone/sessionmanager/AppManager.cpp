/*
 * Keeps a locked map from application id to notify and security type. Clients fill it through
 * RegisterApplication, and VerifySessionReq checks an incoming offer against it, handing out
 * copies so that the caller needs no lock afterwards.
 */
#include "keystone/sessionmanager/AppManager.h"

#include "keystone/sessionmanager/SessionSecurity.h"

namespace SESSIONMGR {

int CAppManager::Init() {
    return 1;
}

void CAppManager::Release() {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_Applications.clear();
}

HRESULT CAppManager::RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) {
    if (!notify) return E_POINTER;
    if (!CSessionSecurityFacroty::IsSupported(securityType)) return E_FAIL;
    WBASELIB::WAutoLock guard(&m_Lock);
    // A second registration does not replace the first; the id has to be unregistered before it
    // can change.
    if (m_Applications.count(appId)) return E_FAIL;
    m_Applications[appId] = Application{*notify, securityType};
    return S_OK;
}

HRESULT CAppManager::UnRegisterApplication(uint16_t appId) {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_Applications.erase(appId);
    return S_OK;
}

bool CAppManager::VerifySessionReq(uint16_t appId, uint8_t offeredCount, const uint8_t* offeredTypes,
                                   uint8_t& chosenType, WBASE_NOTIFY& notify) {
    WBASELIB::WAutoLock guard(&m_Lock);
    auto it = m_Applications.find(appId);
    if (it == m_Applications.end()) return false;
    chosenType = it->second.securityType;
    notify = it->second.notify;
    if (!offeredTypes) return false;
    // Only the counted entries matter: for an application of type 3, the offer {1, 3} with a count
    // of 1 is refused.
    for (uint8_t i = 0; i < offeredCount; ++i)
        if (offeredTypes[i] == chosenType) return true;
    return false;
}

}  // namespace SESSIONMGR
