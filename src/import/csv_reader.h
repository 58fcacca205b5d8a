// CSV: the part shared with format detection.
#pragma once

#include <string_view>

// Whether a header row of a bank's CSV (a date column and an amount, debit or credit column)
// is found among the first lines of the file.
bool looksLikeCsv(std::string_view bytes);
