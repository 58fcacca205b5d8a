#include "search/search_results.h"

std::int16_t foundOperations[10000];
std::int16_t foundCount;
int resultsTop;

void searchOperations(SearchScope) {}
bool showSearchResults() { return false; }
void drawResultRows(int) {}
void showNoMatchBox() {}
