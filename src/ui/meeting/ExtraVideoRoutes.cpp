/*
 * Keeps one immutable list behind a mutex, replaced as a whole by publish and shared out by
 * snapshot.
 */
#include "ui/meeting/ExtraVideoRoutes.h"

#include "interfaces/IVideoRenderManager.h"

ExtraVideoRoutes::ExtraVideoRoutes() : m_routes(std::make_shared<const List>()) {}

ExtraVideoRoutes& ExtraVideoRoutes::instance() {
    static ExtraVideoRoutes* routes = new ExtraVideoRoutes;
    return *routes;
}

void ExtraVideoRoutes::publish(List routes) {
    auto next = std::make_shared<const List>(std::move(routes));
    std::lock_guard<std::mutex> guard(m_lock);
    // Leaves the old list in next, which is destroyed after guard, so its routes are released
    // outside the lock.
    m_routes.swap(next);
}

std::shared_ptr<const ExtraVideoRoutes::List> ExtraVideoRoutes::snapshot() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_routes;
}
