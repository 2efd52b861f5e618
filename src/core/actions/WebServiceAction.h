// The shape the sign-in and meeting actions share: an IAction whose owner sets its container,
// notify target and runner on the main thread, and whose replies arrive on the runner's
// worker as IWebServiceCallback.
#pragma once

#include <cstdint>

#include "core/actions/IAction.h"
#include "core/actions/WebActionSupport.h"
#include "webservice/WebService.h"

namespace wsaction {

class CWebServiceAction : public IAction, public IWebServiceCallback {
public:
    void Cancel() override { m_link.Cancel(); }
    void Done() override { m_link.Done(); }

    // The owner's collaborators, none owned; the notify target may be null.
    void SetDataContainer(IConfDataContainer* container) { m_link.SetDataContainer(container); }
    void SetNotify(IActionNotify* notify) { m_link.SetNotify(notify); }
    void SetWebService(CWebService* service) { m_link.SetWebService(service); }

protected:
    CWebServiceAction() = default;
    ~CWebServiceAction() = default;

    // The reply's out member when the call and the service both succeeded. Otherwise the
    // failure is reported (the SOAP status, a missing out member, the service's code) and the
    // result is null.
    template <class Out>
    const Out* SucceededReply(int soapStatus, const Out* out, uint32_t actionType) const {
        if (soapStatus != 0) {
            m_link.Report(WebResult(soapStatus, 0), actionType);
            return nullptr;
        }
        if (out == nullptr) {
            m_link.Report(kResultFailed, actionType);
            return nullptr;
        }
        const int32_t code = DecimalCode(out->code);
        if (code != 0) {
            m_link.Report(WebResult(0, code), actionType);
            return nullptr;
        }
        return out;
    }

    CWebActionLink m_link;
};

}  // namespace wsaction
