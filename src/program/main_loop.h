// The main loop of the register screen and its dispatch table.
#pragma once

// Runs until the quit dialog lets the program end.
void runMainLoop();
// Carries out one key read with readKey (its KeyCode, the modifiers as readKey set them).
// Returns true when the program is to end.
bool dispatchKey(int key);
// Forgets the last answer of the quit box (for tests).
void resetMainLoop();
