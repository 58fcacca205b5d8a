#include "editing/modification_views.h"

void showModificationList() {}
void highlightModifications() {}
void drawHighlightedField(int, int, int, int) {}
