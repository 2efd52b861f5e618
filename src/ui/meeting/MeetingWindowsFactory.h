// Puts the meeting manager of this library into the program's window table and gives the
// screen viewer the Qt drawing view that the share view needs.
#pragma once

struct WindowFactory;

void fillMeetingWindows(WindowFactory& table);
