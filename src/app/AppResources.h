// The shell's compiled-in resources (the tray image), registered once.
#pragma once

void initAppResources();
