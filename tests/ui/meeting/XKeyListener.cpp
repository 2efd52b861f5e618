/*
 * Opens its own connection to an X display, lays an input-only window over the screen and tallies
 * key events from the connection's queue. If the display cannot be opened, display_ stays null and
 * keys() returns 0.
 */
#include "ui/meeting/XKeyListener.h"

#include <X11/Xlib.h>

namespace notifypeer {

XKeyListener::XKeyListener(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return;
    display_ = d;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = KeyPressMask | KeyReleaseMask;
    window_ = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(DisplayWidth(d, 0)),
                            unsigned(DisplayHeight(d, 0)), 0, CopyFromParent, InputOnly, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(d, window_);
    // The window must be viewable before it is given the focus, or the server answers
    // XSetInputFocus with a BadMatch error.
    XSync(d, False);
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    XSync(d, False);
}

XKeyListener::~XKeyListener() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

int XKeyListener::keys() {
    auto* d = static_cast<Display*>(display_);
    if (!d) return 0;
    // The round trip brings in events the server has already sent, so the loop below counts them
    // too.
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == KeyPress || e.type == KeyRelease) ++keys_;
    }
    return keys_;
}

}  // namespace notifypeer
