// The search criteria: what a search selects, with their defaults.
#pragma once

#include <cstdint>

enum class SearchScope { global, local };

struct SearchCriteria {
    std::uint8_t dateMode; // 0 none, 1 range, 2 month
    int fromDay, fromMonth, fromYear;
    int toDay, toMonth, toYear;
    bool toEnd;
    int searchMonth, searchYear;
    std::int8_t pointedFilter; // -1 none, 1 pointed, 0 not pointed
    bool labelOn;
    std::uint8_t labelMode; // 1 approximate, 0 exact
    char labelText[27];
    bool ignoreCase;
    bool amountOn;
    std::uint8_t amountComparison; // 0 <, 1 <=, 2 =, 3 >, 4 >=
    double threshold;
    std::uint8_t thresholdCurrency; // 0 francs, 1 euros
    bool absoluteValue;
    bool criteriaInitialised;
};
extern SearchCriteria searchCriteria;

// The defaults: the month of the last operation (today's when there is none), no criterion on.
void resetSearchCriteria();
