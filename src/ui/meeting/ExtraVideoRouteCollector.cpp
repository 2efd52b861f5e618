/*
 * Walks the video areas and their tiles and builds a fresh list by value, which shares no state
 * with the areas except the references it takes on the renderer managers.
 */
#include "ui/meeting/ExtraVideoRouteCollector.h"

#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "interfaces/IVideoRenderManager.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/CVideoUI.h"

ExtraVideoRoutes::List collectExtraVideoRoutes(const QVector<CMultiVideoUI*>& areas) {
    ExtraVideoRoutes::List routes;
    for (CMultiVideoUI* area : areas) {
        IConfDataContainer* container = area ? area->container() : nullptr;
        IVideoRenderManager* renders = container ? container->GetVideoRenderManager() : nullptr;
        if (!renders) continue;
        IUserManager* users = container->GetUserManager();
        const uint32_t local = users ? users->GetLocalUserID() : 0;
        // One reference is taken per area and given back by the deleter when the last route copied
        // from held is gone, so a list still in use keeps its manager alive.
        renders->AddRef();
        const std::shared_ptr<IVideoRenderManager> held(renders,
                                                        [](IVideoRenderManager* r) { r->Release(); });
        for (CVideoUI* tile : area->videos())
            if (tile->GetUserID() != local && tile->renderID() != 0)
                routes.push_back(ExtraVideoRoute{tile->GetUserID(), tile->renderID(), held});
    }
    return routes;
}
