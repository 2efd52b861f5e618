// What the media receive threads read to pass a received video sample on to the tiles of the
// extra-screen video windows: one route per remote tile of those windows (its user id, its
// render id and the renderer manager that owns the render). The main thread publishes a new
// list whenever the windows or their tiles change; a receive thread takes the current list
// under the lock and walks its own copy of the pointer, so it never sees a half-changed one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IVideoRenderManager;

struct ExtraVideoRoute {
    uint32_t userId = 0;
    uint32_t renderId = 0;
    // Holds a reference while any list names it.
    std::shared_ptr<IVideoRenderManager> renders;
};

class ExtraVideoRoutes {
public:
    using List = std::vector<ExtraVideoRoute>;

    // Created on first use, never destroyed: receive threads may read it until they stop.
    static ExtraVideoRoutes& instance();

    // Main thread: replaces the published list.
    void publish(List routes);
    // Any thread: the published list (never null).
    std::shared_ptr<const List> snapshot() const;

private:
    ExtraVideoRoutes();

    mutable std::mutex m_lock;
    std::shared_ptr<const List> m_routes;
};
