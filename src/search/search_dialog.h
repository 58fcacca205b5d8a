// The dialog in which the user composes the search criteria.
#pragma once

#include "search/search_criteria.h"

extern int dialogRow;
extern int dialogColumn;

void runSearchDialog(SearchScope scope);
// The criteria as before the first search (for tests).
void resetSearchDialog();
void drawCriterionCell(int column, int row);
void drawAllCriterionCells();
bool editCriterionLabel();
bool editCriterionAmount();
