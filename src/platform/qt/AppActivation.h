// Making the client the active application and bringing one of its windows forward, also
// while another application is active. On Linux the window asks the window manager for the
// focus and is raised; tests install a synthetic form that records the windows it was given.
// Main thread only.
#pragma once

#include <vector>

class QWindow;

namespace platform {

class AppActivation {
public:
    virtual ~AppActivation() = default;
    virtual void activateApplication(QWindow* window) = 0;
};

// Through the installed form, else the system's. A null window does nothing.
void activateApplication(QWindow* window);

// Installs `activation` (borrowed) or, with nullptr, restores the system's.
void setAppActivation(AppActivation* activation);

class SyntheticAppActivation final : public AppActivation {
public:
    void activateApplication(QWindow* window) override { windows.push_back(window); }
    std::vector<QWindow*> windows;
};

}  // namespace platform
