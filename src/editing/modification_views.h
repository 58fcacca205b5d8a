// The modification list (Alt+U) and the highlighting of modified fields (Ctrl+U).
#pragma once

void showModificationList();
void highlightModifications();
void drawHighlightedField(int index, int field, int fg, int bg);
