// The core's actions and the receiver of their results.
#pragma once

#include <cstdint>

// One request of the core that runs to a result: the join sequence, the running meeting and
// the web-service actions.
class IAction {
public:
    // Forgets every collaborator; a result that arrives later is neither stored nor reported.
    virtual void Cancel() = 0;
    // Forgets the notify target only; later results are still handled, but not reported.
    virtual void Done() = 0;
    // Starts the request; false when it could not be started.
    virtual bool Excute() = 0;

protected:
    // Actions are owned by their concrete type, never deleted through this interface.
    ~IAction() = default;
};

// The receiver of an action's result. `actionType` is 1 login, 3 create meeting, 4 start
// room, 6 delete meeting, 7 meeting list. 0 is success; a web-service action reports the SOAP
// status shifted left by 16 bits, or-ed with the low 16 bits of the service's code.
class IActionNotify {
public:
    virtual void OnActionResult(int result, uint32_t actionType) = 0;

protected:
    ~IActionNotify() = default;
};
