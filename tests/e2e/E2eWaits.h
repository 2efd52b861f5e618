// What a person waits for before the next click or key, as bounded waits on what the desk
// shows: part of a window changing (a page or a box came), settling (it is drawn), a tab
// shown as chosen, a window holding the keyboard. Each returns false when the time ran out.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "E2eRig.h"
#include "WindowPlaces.h"
#include "support/TestSupport.h"

namespace e2e {

// Until more than a little of `area` differs from `before`.
inline bool waitChange(Desk& desk, const Rect& area, const Pixels& before,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return kvtest::waitFor([&] { return desk.grab(area).changedShare(before) > 0.01; }, limit,
                           std::chrono::milliseconds(50));
}

// Until `area` holds what `shows` looks for.
inline bool waitShown(Desk& desk, const Rect& area, const std::function<bool(const Pixels&)>& shows,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return kvtest::waitFor([&] { return shows(desk.grab(area)); }, limit, std::chrono::milliseconds(50));
}

// Until two grabs of `area` a tenth of a second apart are alike: what is drawn there is whole.
inline bool waitSteady(Desk& desk, const Rect& area,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    Pixels last = desk.grab(area);
    return kvtest::waitFor(
        [&] {
            Pixels now = desk.grab(area);
            const bool same = now.width > 0 && now.changedShare(last) == 0;
            last = std::move(now);
            return same;
        },
        limit, std::chrono::milliseconds(100));
}

// A message box or question of the program (the leave and end questions, the notices).
inline bool isQuestionBox(const Window& w) {
    return sizedAs(w, 360, 200);
}

// The title row of the welcome window's pages: the sign-in and join pages write their title
// in white there, the first page shows nothing but its background.
inline Rect pageTitle(const Window& welcome) {
    return inside(welcome, 30, 50, 180, 28);
}
inline bool innerPage(const Pixels& title) {
    return title.near(255, 255, 255, 55) > 20;
}
inline bool firstPage(const Pixels& title) {
    return title.near(255, 255, 255, 55) == 0;
}

// The icon of a tab of the main window's bar drawn in the chosen tab's blue (a tab not chosen
// is grey): 24 x 24 pixels around `centre`.
inline Rect tabIcon(const Window& main, Point centre) {
    return inside(main, centre.x - 12, centre.y - 12, 24, 24);
}
inline bool chosenTab(const Pixels& icon) {
    return icon.near(41, 185, 235, 30) > 100;
}

// The X window that has the keyboard on `desk`'s display, as xdotool names it; `out` is a
// file for xdotool's answer.
inline std::string focusedWindow(Desk& desk, const std::string& out) {
    {
        kvtest::PeerProcess p(
            {"/usr/bin/env", "DISPLAY=" + desk.display(), "/usr/bin/xdotool", "getwindowfocus"}, out);
        if (p.started() && !p.waitExit(std::chrono::seconds(10))) p.stop();
    }
    std::ifstream in(out);
    std::string id;
    in >> id;
    return id;
}
inline bool waitFocus(Desk& desk, const Window& w, const std::string& out,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return kvtest::waitFor([&] { return focusedWindow(desk, out) == w.id; }, limit,
                           std::chrono::milliseconds(100));
}

}  // namespace e2e
