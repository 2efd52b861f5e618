// The shell's compiled-in resources (the tray image, the style sheet, the emoticon rows),
// registered once.
#pragma once

void initAppResources();
