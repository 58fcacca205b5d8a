#include "screen/help.h"

const char* const DetailedHelpLines[detailedHelpLineCount + 1] = {};
int helpTop;

void showHelpSummary() {}
void showDetailedHelp() {}
void drawHelpPage() {}
