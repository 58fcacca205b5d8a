// The help screens: the key summary (F1) and the scrollable detailed help.
#pragma once

inline constexpr int detailedHelpLineCount = 65;
extern const char* const DetailedHelpLines[detailedHelpLineCount + 1]; // ends with nullptr
// The key summary's 19 rows (F1), CP437.
inline constexpr int summaryRowCount = 19;
extern const char* const SummaryRows[summaryRowCount];
// The keys the register's two help screens leave out, on a third (F1 in the detailed help).
extern const char* const AddedKeyRows[];
extern const int addedKeyRowCount;
extern int helpTop;

// The detailed help opens at its top again (for tests).
void resetHelp();

void showHelpSummary();
// A page of keys in the style of the key summary, for another screen's help: the title row (78
// characters), up to 19 rows, an OK button; any key closes it. The caller draws its screen
// again.
void showKeyPage(const char* title, const char* const* rows, int count);
void showDetailedHelp();
// The third screen of the help: the keys the first two do not name.
void showAddedKeys();
void drawHelpPage();
