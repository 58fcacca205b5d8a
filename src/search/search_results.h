// Selecting the operations that meet the criteria, and the results view.
#pragma once

#include "search/search_criteria.h"

#include "core/account.h"

#include <cstdint>

extern std::int16_t foundOperations[operationSlots];
extern std::int16_t foundCount;
// The cumulative sums of the found amounts, in francs, in the list's order: the sum before every
// foundSumStride-th found operation, and the sum of them all.
inline constexpr int foundSumStride = 32;
inline constexpr int foundSumMarkSlots = operationSlots / foundSumStride + 1;
extern double foundSumMarks[foundSumMarkSlots];
extern double foundTotal;
extern int resultsTop;

// No search made yet (for tests).
void resetSearchResults();

void searchOperations(SearchScope scope);
// The cumulative sum of the found operations up to the k-th (below foundCount): what its row
// shows.
double foundSum(int k);
bool showSearchResults();
// The register drawn again at the terminal's height and the results over it, as they stood
// (after a resize, under a screen open over them).
void layOutResultsAgain();
// The results view over operations chosen elsewhere (the month's picture: a category's
// operations), with their cumulative sums; title is the printout's (CP437). F5 does not apply.
void showOperationList(const std::int16_t* found, int count, const char* title);
void drawResultRows(int top);
void showNoMatchBox();
