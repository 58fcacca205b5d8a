// Text, numbers and dates shared by the statement readers: charsets, amounts written the French
// or the English way, day-first and ISO dates, header names compared without case and accents.
#pragma once

#include "import/statement.h"

#include <string>
#include <string_view>
#include <vector>

namespace statement_text {

bool isValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t c);

// Windows-1252 bytes as UTF-8 (the five bytes it leaves undefined become U+FFFD).
std::string windows1252ToUtf8(std::string_view bytes);

// UTF-8 as is when valid (a leading BOM removed), else read as Windows-1252.
std::string toUtf8(std::string_view bytes);

// Control characters (C0, DEL, C1) replaced by spaces, NULs dropped, then spaces trimmed at
// both ends.
std::string cleanText(std::string_view utf8);

// Trims ASCII spaces and tabs, and the no-break spaces U+00A0 and U+202F, at both ends.
std::string_view trim(std::string_view text);
// A cheque number as a file writes it: digits only (blanks around), more than 0, at most 18
// of them; 0 otherwise.
long long chequeDigits(std::string_view text);

// Lowercase, accents removed, apostrophes made ', runs of spaces made one: how header names
// and keywords are compared ("Date de l’Opération" and "date de l'operation" fold alike).
std::string fold(std::string_view utf8);

// "releve.csv, ligne 12 : what" (without the line when line is 0), the file's name made clean
// UTF-8 for the terminal.
std::string errorMessage(const std::string& fileName, int line, const std::string& what);

// A short quotable excerpt of a text for an error message: valid UTF-8, no control characters,
// at most about 40 characters.
std::string excerpt(std::string_view text);

// The lines of a text, cut at "\n", "\r\n" or a lone "\r", one at a time; the last line is
// given only when not empty.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : rest(text) {}
    bool next(std::string_view& line);   // false after the last line
    int number() const { return count; } // 1-based number of the line last given

  private:
    std::string_view rest;
    int count = 0;
};

enum class AmountStatus { ok, empty, malformed, tooManyDecimals, tooLarge, ambiguous };

// Parses a decimal amount into whole cents, exactly. With grouping, thousands separators are
// allowed (space, U+00A0, U+202F, apostrophe, and '.' or ',' opposite the decimal mark, in
// groups of three) as are a trailing "€" or "EUR"; without it (OFX) only digits, one decimal
// point or comma and a leading sign. More than two decimals are refused unless the extra ones
// are zeros, as are more than 13 digits before the decimal mark. With grouping a lone
// separator followed by exactly three digits ("1.234") is ambiguous and refused, and a group
// separator before the first group (",300.00") is left out.
AmountStatus parseCents(std::string_view text, bool grouping, long long& cents);

// The French words for an amount that could not be read, e.g. "montant illisible « x »"; what
// names it otherwise ("solde").
std::string amountProblem(AmountStatus status, std::string_view text,
                          std::string_view what = "montant");
// The warning for a closing balance that cannot be one, left aside: "solde à plus de deux
// décimales « 0,00001 » : le relevé est lu sans solde".
std::string balanceIgnored(AmountStatus status, std::string_view text);

bool isValidDate(const StatementDate& date);

// The order of the day and the month in a file's dates.
enum class DateOrder { dayFirst, monthFirst };

// dd/mm/yyyy, dd/mm/yy or dd/mm'yy with '/', '-' or '.' as separators, day first (or month
// first: mm/dd/yyyy ...); a two-digit year is 20yy below 80 and 19yy from 80 on, and always
// 20yy after the ' mark.
bool parseSlashDate(std::string_view text, DateOrder order, StatementDate& date);
inline bool parseDayFirstDate(std::string_view text, StatementDate& date) {
    return parseSlashDate(text, DateOrder::dayFirst, date);
}

// yyyy-mm-dd (also yyyy/mm/dd).
bool parseIsoDate(std::string_view text, StatementDate& date);

// An ISO or slash date, followed or not by a time ("02/01/2024 00:00:00").
bool parseCsvDate(std::string_view text, DateOrder order, StatementDate& date);
inline bool parseCsvDate(std::string_view text, StatementDate& date) {
    return parseCsvDate(text, DateOrder::dayFirst, date);
}

// The order of a file's dates, from all of them: day first, as French banks write them, unless
// one can only be month first (its second field above 12, "01/25/2024") and none can only be
// day first.
class DateOrderVote {
  public:
    void note(std::string_view dateText); // a date as parseCsvDate reads them
    DateOrder order() const {
        return monthOnly && !dayOnly ? DateOrder::monthFirst : DateOrder::dayFirst;
    }

  private:
    bool dayOnly = false, monthOnly = false;
};

// The calendar date of an OFX date-time as written: yyyymmdd, then optionally hhmmss, .xxx
// and a time zone such as [-5:EST]; the time and zone do not move the date.
bool parseOfxDate(std::string_view text, StatementDate& date);

} // namespace statement_text
