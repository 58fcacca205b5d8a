// Selecting the operations that meet the criteria, and the results view.
#pragma once

#include "search/search_dialog.h"

#include <cstdint>

extern std::int16_t foundOperations[10000];
extern std::int16_t foundCount;
extern int resultsTop;

void searchOperations(SearchScope scope);
bool showSearchResults();
void drawResultRows(int top);
void showNoMatchBox();
