// The search criteria: what a search selects, with their defaults.
#pragma once

#include <cstdint>

enum class SearchScope { global, local };

// Which dates a search takes: any, those of a range, those of a month.
enum class DateMode : std::uint8_t { any, range, month };
// Which operations by their pointing: any, the pointed ones, the others.
enum class PointedFilter : std::int8_t { any = -1, notPointed = 0, pointed = 1 };
// How a label is compared: the whole label, or as a part of it.
enum class LabelMode : std::uint8_t { exact = 0, contains = 1 };
// How an amount is compared with the threshold, in the order Space cycles through them.
enum class Comparison : std::uint8_t { less, lessOrEqual, equal, greater, greaterOrEqual };
inline constexpr int comparisonCount = 5;

struct SearchCriteria {
    DateMode dateMode;
    int fromDay, fromMonth, fromYear;
    int toDay, toMonth, toYear;
    bool toEnd;
    int searchMonth, searchYear;
    PointedFilter pointedFilter;
    bool labelOn;
    LabelMode labelMode;
    char labelText[27];
    bool ignoreCase;
    bool amountOn;
    Comparison amountComparison;
    double threshold;
    std::uint8_t thresholdCurrency; // 0 francs, 1 euros
    bool absoluteValue;
    bool criteriaInitialised;
};
extern SearchCriteria searchCriteria;

// The defaults: the month of the last operation (today's when there is none), no criterion on.
void resetSearchCriteria();
