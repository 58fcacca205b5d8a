// Start-up, the command line, the exit screen.
#pragma once

// Examines the arguments; "/?" or "-?" shows the usage text and ends the program.
void parseOptions(int argc, char** argv);
[[noreturn]] void showUsage();
// Says on standard error why the program does not start: "talvor: ", the CP437 reason and a
// line break, folded with -e.
void showRefusal(const char* reason);
// The terminal is going away or the program was told to stop: keeps unsaved changes in a
// recovery copy beside the account, never over it; returns the CP437 line that says where (to
// show once the terminal is given back), or null when nothing was unsaved.
const char* keepUnsavedChanges();
void showExitScreen();
// What follows the options, once the console is set: clear the screen, load the account, draw
// the main screen, run the main loop, show the exit screen.
void runRegister(const char* programPath);
// Resets every global record of the register, for tests.
void resetGlobalState();
