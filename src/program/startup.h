// Start-up, the command line, the exit screen.
#pragma once

// Examines the arguments; "/?" or "-?" shows the usage text and ends the program.
void parseOptions(int argc, char** argv);
[[noreturn]] void showUsage();
// Says on standard error why the program does not start: "talvor: ", the CP437 reason and a
// line break, folded with -e.
void showRefusal(const char* reason);
void showExitScreen();
// What follows the options, once the console is set: clear the screen, load the account, draw
// the main screen, run the main loop, show the exit screen.
void runRegister(const char* programPath);
// Resets every global record of the register, for tests.
void resetGlobalState();
