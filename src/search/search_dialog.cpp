#include "search/search_dialog.h"

SearchCriteria searchCriteria;
const char MonthNames[12][10] = {};
int dialogRow;
int dialogColumn;

void runSearchDialog(SearchScope) {}
void resetSearchCriteria() {}
void drawCriterionCell(int, int) {}
void drawAllCriterionCells() {}
bool editCriterionLabel() { return false; }
bool editCriterionAmount() { return false; }
