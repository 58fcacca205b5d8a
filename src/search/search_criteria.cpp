/*
 * Sets the search criteria to their defaults: one month, taken from the last operation or from
 * today, serves both as a whole-month range and as the month choice, and no criterion is switched
 * on.
 */
#include "search/search_criteria.h"

#include "core/account.h"

SearchCriteria searchCriteria;

void resetSearchCriteria() {
    SearchCriteria& c = searchCriteria;
    int month, year;
    if (account.count > 0) {
        const Operation& last = account.operations[account.count - 1];
        month = last.month;
        year = last.year;
    } else {
        // No operation to take the month from: the current month.
        readToday();
        month = today.month;
        year = today.year;
    }
    // The month indexes monthLengths below, so it must lie in 1..12.
    if (month < 1 || month > 12) month = 1;
    if (year < firstYear) year = firstYear;
    if (year > lastYear) year = lastYear;
    // Must precede the read of monthLengths, so that a February range ends on that year's last
    // day.
    setFebruaryFor(year);
    c.dateMode = DateMode::any;
    c.fromDay = 1;
    c.fromMonth = month;
    c.fromYear = year;
    c.toDay = monthLengths[month - 1];
    c.toMonth = month;
    c.toYear = year;
    c.toEnd = false;
    c.searchMonth = month;
    c.searchYear = year;
    c.pointedFilter = PointedFilter::any;
    c.labelOn = false;
    c.labelMode = LabelMode::contains;
    c.labelText[0] = '\0';
    c.ignoreCase = true;
    c.amountOn = false;
    c.amountComparison = Comparison::greaterOrEqual;
    c.threshold = 100.0;
    c.thresholdCurrency = view.currency;
    c.absoluteValue = false;
}
