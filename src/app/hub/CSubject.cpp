#include "app/hub/CSubject.h"

void CSubject::Attach(IObserver* observer) {
    observers_.push_back(observer);
}

void CSubject::Detach(IObserver* observer) {
    observers_.remove(observer);
}

void CSubject::DetachAll() {
    observers_.clear();
}

int CSubject::NotifyAll(uint32_t msg, uint64_t wParam, uint64_t lParam) {
    // A copy: an observer may detach itself while it is notified.
    const std::list<IObserver*> observers = observers_;
    for (IObserver* observer : observers) observer->OnNotify(msg, wParam, lParam);
    return 0;
}
