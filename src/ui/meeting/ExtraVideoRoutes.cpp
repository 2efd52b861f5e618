#include "ui/meeting/ExtraVideoRoutes.h"

#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "interfaces/IVideoRenderManager.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/CVideoUI.h"

ExtraVideoRoutes::ExtraVideoRoutes() : m_routes(std::make_shared<const List>()) {}

ExtraVideoRoutes& ExtraVideoRoutes::instance() {
    static ExtraVideoRoutes* routes = new ExtraVideoRoutes;
    return *routes;
}

ExtraVideoRoutes::List ExtraVideoRoutes::collect(const QVector<CMultiVideoUI*>& areas) {
    List routes;
    for (CMultiVideoUI* area : areas) {
        IConfDataContainer* container = area ? area->container() : nullptr;
        IVideoRenderManager* renders = container ? container->GetVideoRenderManager() : nullptr;
        if (!renders) continue;
        IUserManager* users = container->GetUserManager();
        const uint32_t local = users ? users->GetLocalUserID() : 0;
        renders->AddRef();
        const std::shared_ptr<IVideoRenderManager> held(renders,
                                                        [](IVideoRenderManager* r) { r->Release(); });
        for (CVideoUI* tile : area->videos())
            if (tile->GetUserID() != local && tile->renderID() != 0)
                routes.push_back(ExtraVideoRoute{tile->GetUserID(), tile->renderID(), held});
    }
    return routes;
}

void ExtraVideoRoutes::publish(List routes) {
    auto next = std::make_shared<const List>(std::move(routes));
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes.swap(next);
}

std::shared_ptr<const ExtraVideoRoutes::List> ExtraVideoRoutes::snapshot() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_routes;
}
