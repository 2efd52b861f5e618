// What the contact client needs of the application around it. The application installs one
// shell at start-up; tests install a fake. Later parts of the client add their needs here.
// Main thread only.
#pragma once

class IConfDataContainer;

namespace Im {

class ImShell {
public:
    virtual ~ImShell() = default;

    // The application's meeting data container, which holds the signed-in account; it lives
    // for the whole run of the application.
    virtual IConfDataContainer* getContainer() = 0;

    // The application's signed-in flag: true once the contact service accepted the log-in,
    // false again after signing out. The client reconnects on its own only while it is true.
    virtual bool isLogin() const = 0;

    // The installed shell, or null while none is installed.
    static ImShell* instance();
    // Installs `shell` (not owned; it must outlive its use); null uninstalls.
    static void install(ImShell* shell);
    // The installed shell's signed-in flag; false while none is installed.
    static bool appIsLogin();
};

}  // namespace Im
