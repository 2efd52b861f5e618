// A small observer list: observers are kept in the order they were attached (the same one
// may be attached more than once) and are not owned. Main thread only.
#pragma once

#include <cstdint>
#include <list>

class IObserver {
public:
    virtual ~IObserver() = default;
    // The result is not used.
    virtual int OnNotify(uint32_t msg, uint64_t wParam, uint64_t lParam) = 0;
};

class CSubject {
public:
    virtual ~CSubject() = default;

    // Appends `observer`, also when it is attached already.
    virtual void Attach(IObserver* observer);
    // Removes every entry equal to `observer`.
    virtual void Detach(IObserver* observer);
    virtual void DetachAll();
    // OnNotify on each observer from first to last; returns 0.
    virtual int NotifyAll(uint32_t msg, uint64_t wParam, uint64_t lParam);

private:
    std::list<IObserver*> observers_;
};
