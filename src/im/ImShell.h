// What the contact client needs of the application around it: the data container, the
// signed-in flag, the running meeting, the message boxes and signing out. The application
// installs one shell at start-up and forwards each operation to its own objects; tests
// install a fake. Main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class IConfDataContainer;
struct LoginParam;

namespace Im {

class ImShell {
public:
    // The answer of a message box: 0 its first button, 1 its second button (and, for a
    // question, the window's close button).
    using BoxReply = std::function<void(int reply)>;

    virtual ~ImShell() = default;

    // The application's meeting data container, which holds the signed-in account, the
    // in-meeting flag and the configuration; it lives for the whole run of the application.
    virtual IConfDataContainer* getContainer() = 0;

    // The application's signed-in flag: true once the contact service accepted the log-in,
    // false again after signing out. The client reconnects on its own only while it is true.
    virtual bool isLogin() const = 0;

    // Marks the running meeting as being closed (the meeting manager's close flag), when the
    // application has a meeting manager.
    virtual void setMeetingCloseFlag(bool closing) = 0;
    // Asks the meeting flow to leave and close the running meeting (the signal hub's
    // sig_meeting_closeRequest).
    virtual void meetingCloseRequest() = 0;

    // Queue a box in the application's message-box queue at `level`, with the Enter key on
    // the first button, no parent, icon type 0 and the default position; `reply` runs when it
    // is answered (never for a box that clearAll() closes).
    virtual void questionDIY(int level, const QString& title, const QString& text, const QString& firstButton,
                             const QString& secondButton, BoxReply reply) = 0;
    virtual void infomation(int level, const QString& title, const QString& text, BoxReply reply) = 0;
    // Closes every queued or shown box without running its reply.
    virtual void clearAll() = 0;
    // Shows a modal information box with one button labelled `buttonText` (Enter on it, no
    // parent, icon type 0) and returns once it is closed.
    virtual int messageBoxInfomation(const QString& title, const QString& text,
                                     const QString& buttonText) = 0;

    // Signs out of the application; with false the saved password and the automatic sign-in
    // are forgotten too.
    virtual void logout(bool keepCredentials) = 0;

    // The installed shell, or null while none is installed.
    static ImShell* instance();
    // Installs `shell` (not owned; it must outlive its use); null uninstalls.
    static void install(ImShell* shell);
    // The installed shell's signed-in flag; false while none is installed.
    static bool appIsLogin();
    // The signed-in account's user id from the container; 0 while none is known.
    static uint32_t accountUserId();
    // The container's in-meeting flag; false while there is no container.
    static bool appIsInMeeting();
    // A fresh copy of the login settings; false, and `out` untouched, while there is no
    // configuration.
    static bool readLoginParam(LoginParam& out);
};

}  // namespace Im
