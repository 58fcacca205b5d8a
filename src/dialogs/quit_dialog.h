// The quit box (Alt+X): save, leave without saving, or stay.
#pragma once

extern int quitChoice;

// True when the program is to end.
bool confirmQuit();
// The first button chosen again (for tests).
void resetQuitDialog();
