// Where things are in the program's windows, for the tests and benchmarks that click them and
// read them: points are relative to their window's top left corner.
#pragma once

#include "E2eRig.h"

namespace e2e::places {

// The main window's Start Meeting and Join Meeting, its Home and Documents tabs, the
// Documents page's upload button.
constexpr Point kStartMeeting{101, 237}, kJoinMeeting{101, 384}, kHomeTab{58, 650}, kDocumentsTab{292, 650},
    kUpload{338, 125};
// The meeting window's camera and microphone buttons; its tool bar from its bottom centre, for
// the host (chat, participants, share, invite) and for a participant (chat, participants,
// invite); its close button.
constexpr Point kCamera{40, 614}, kMicrophone{110, 614}, kClose{16, 17};
constexpr int kToolbarFromBottom = 27;
constexpr int kHostChat = -74, kHostPeople = -16, kHostShare = 28, kGuestChat = -50, kGuestPeople = 8;
// The share chooser's entries; the share bar's stop button.
constexpr Point kShareScreen{78, 17}, kShareBoard{78, 45}, kStopShare{173, 20};
// The chat panel's receiver list and input; the participants panel's rows (44 high from 40),
// in a row the microphone icon, and the names, right of the avatars (5 + 35 px: an avatar's
// edge reads as a letter).
constexpr Point kChatReceiver{120, 352}, kChatInput{150, 410};
constexpr int kRowTop = 40, kRowHeight = 44, kRowMicX = 270, kRowNameX = 40;
// The meeting window's stage (between the title bar and the strip of small tiles), the strip.
constexpr int kStageTop = 35, kStageHeight = 414, kStripHeight = 135;
// The bar atop a share view on the stage: whose screen it is, the full-screen button.
constexpr int kShareViewBar = 40;

inline Point at(const Window& w, Point p) {
    return {w.frame.x + p.x, w.frame.y + p.y};
}
inline Rect stageOf(const Window& meeting) {
    return inside(meeting, 0, kStageTop, meeting.frame.width, kStageHeight);
}
inline Rect stripOf(const Window& meeting) {
    return inside(meeting, 0, kStageTop + kStageHeight, meeting.frame.width, kStripHeight);
}
// A tool bar button `fromCentre` pixels right of the meeting window's bottom centre.
inline Point toolbar(const Window& meeting, int fromCentre) {
    return {meeting.frame.x + meeting.frame.width / 2 + fromCentre,
            meeting.frame.y + meeting.frame.height - kToolbarFromBottom};
}

}  // namespace e2e::places
