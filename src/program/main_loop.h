// The main loop of the register screen and its dispatch table.
#pragma once

// Runs until the quit dialog lets the program end.
void runMainLoop();
// Carries out one key read with readKey (its KeyCode, the modifiers as readKey set them).
// Returns true when the program is to end.
bool dispatchKey(int key);
// The dispatch table's rows by their keys' names, as the help names them ("Ctrl+Haut",
// "Alt+BckSpace"): for the checks that the documents name every key.
int dispatchRowCount();
const char* dispatchRowName(int row);
// Forgets the last answer of the quit box (for tests).
void resetMainLoop();
