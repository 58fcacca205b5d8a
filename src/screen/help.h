// The help screens: the key summary (F1) and the scrollable detailed help.
#pragma once

inline constexpr int detailedHelpLineCount = 65;
extern const char* const DetailedHelpLines[detailedHelpLineCount + 1]; // ends with nullptr
extern int helpTop;

// The detailed help opens at its top again (for tests).
void resetHelp();

void showHelpSummary();
void showDetailedHelp();
void drawHelpPage();
