// Puts the meeting manager of this library into the program's window table.
#pragma once

struct WindowFactory;

void fillMeetingWindows(WindowFactory& table);
