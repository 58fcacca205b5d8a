/*
 * Parses the register's tab-separated text into a PrintDocument, one line at a time, and builds a
 * title and an ASCII job name from the result. Each line is split at its tabs, its fields are
 * checked as text, then its record name and exact field count, then its place and the limits on
 * its number; only after that is it stored, so the field indexes used when storing are within
 * bounds. A failure returns at once with a reason and leaves in the document what was read before
 * it, so the document counts only when the reader returns true.
 */
#include "print/print_document.h"

#include "platform/cp437.h"

#include <charconv>
#include <cmath>

namespace {

// The fields are views into the line, valid only while its text lives. N tabs give N + 1 fields,
// empty ones included, so even an empty line has a fields[0].
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Well-formed UTF-8 with no control character: what a cell may hold.
bool cleanText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i++]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) return false;
            continue;
        }
        // The lead byte tells how many continuation bytes must follow: "é" is C3 A9, so one, and
        // A9 has the required top bits 10. A stray continuation byte, C0, C1 or anything above F4
        // gets 0 and is refused.
        int extra = b >= 0xC2 && b <= 0xDF   ? 1
                    : b >= 0xE0 && b <= 0xEF ? 2
                    : b >= 0xF0 && b <= 0xF4 ? 3
                                             : 0;
        if (extra == 0) return false;
        for (; extra > 0; --extra, ++i)
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// The record a line's first field names; false for none.
bool recordNamed(std::string_view name, print_protocol::Record& record) {
    for (const print_protocol::RecordForm& form : print_protocol::records)
        if (name == form.name) {
            record = form.record;
            return true;
        }
    return false;
}

// A line above or below the rows, in the table's columns: its label and three amounts.
PrintRow tableLine(const std::vector<std::string_view>& fields) {
    PrintRow row;
    // The fields fill the last columns and leave the first cells empty: with six columns and four
    // fields, the label goes to cells[2] and the amounts to cells[3] to cells[5].
    for (std::size_t k = 0; k < print_protocol::lineFields; ++k)
        row.cells[printColumns - print_protocol::lineFields + k] = fields[1 + k];
    return row;
}

// A number of the month's picture, "-1234.56"; false for anything else.
bool readNumber(std::string_view field, double& value) {
    const char* end = field.data() + field.size();
    auto [p, error] = std::from_chars(field.data(), end, value);
    // The whole field must be used up: "12,5" stops at the comma and is refused, as is an empty
    // field. from_chars also accepts "inf" and "nan", hence the last test.
    return error == std::errc{} && p == end && std::isfinite(value);
}

} // namespace

bool readPrintDocument(std::string_view text, PrintDocument& document, std::string& why) {
    using print_protocol::Record;
    // Lines left from an earlier reading would upset the tests of place and number below, which
    // look at what the document already holds.
    document = PrintDocument{};
    bool started = false, ended = false, withHeadings = false, rule = false;
    std::size_t lineNumber = 0;
    while (!ended) {
        std::size_t end = text.find('\n');
        // Even a final "fin" needs its line feed; without it the document is incomplete.
        if (end == std::string_view::npos) break; // nothing more, or a last line cut short
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++lineNumber;
        if (!started) {
            if (line != print_protocol::firstLine) {
                why = "ce n'est pas un document à imprimer du registre";
                return false;
            }
            started = true;
            continue;
        }
        auto fields = splitFields(line);
        for (std::string_view f : fields)
            if (!cleanText(f)) {
                why = "ligne " + std::to_string(lineNumber) + " illisible";
                return false;
            }
        Record record;
        // recordNamed must come first: it sets record, which form() then reads.
        if (!recordNamed(fields[0], record) ||
            fields.size() != 1 + print_protocol::form(record).fields) {
            why = "ligne " + std::to_string(lineNumber) + " inconnue";
            return false;
        }
        // The rows lie between the opening lines and the closing ones.
        const bool afterRows = !document.closing.empty() || !document.totals.empty();
        // What is already stored serves as the reader's state: once a closing line or a total is
        // in, a further row is out of place. Records not named here may come anywhere before the
        // end, and a repeated header field replaces the earlier one.
        const bool misplaced =
            (record == Record::opening && (!document.rows.empty() || afterRows)) ||
            ((record == Record::row || record == Record::monthRule) && afterRows) ||
            (record == Record::closing && !document.totals.empty());
        // Tested before the line is added, so a list already at its maximum refuses one more. Rows
        // have no limit here.
        const bool tooMany =
            (record == Record::opening &&
             document.opening.size() >= print_protocol::maxOpeningLines) ||
            (record == Record::closing &&
             document.closing.size() >= print_protocol::maxClosingLines) ||
            (record == Record::total && document.totals.size() >= print_protocol::maxTotals) ||
            (record == Record::category &&
             document.categories.size() >= print_protocol::maxCategoryLines) ||
            (record == Record::monthBalance &&
             document.monthBalances.size() >= print_protocol::monthBalances);
        if (misplaced || tooMany) {
            why = "ligne " + std::to_string(lineNumber) +
                  (misplaced ? " hors de sa place" : " de trop");
            return false;
        }
        switch (record) {
        case Record::account: document.account = fields[1]; break;
        case Record::range: document.range = fields[1]; break;
        case Record::period: document.period = fields[1]; break;
        case Record::currency: document.currency = fields[1]; break;
        case Record::date: document.date = fields[1]; break;
        case Record::headings:
            for (std::size_t c = 0; c < printColumns; ++c)
                document.headings[c] = fields[1 + c];
            withHeadings = true;
            break;
        case Record::opening: document.opening.push_back(tableLine(fields)); break;
        case Record::row: {
            PrintRow& row = document.rows.emplace_back();
            for (std::size_t c = 0; c < printColumns; ++c)
                row.cells[c] = fields[1 + c];
            // The new row is already counted, so the first one has size 1 and gets no rule above
            // it.
            row.newMonth = rule && document.rows.size() > 1;
            rule = false;
            break;
        }
        // Only remembered until the next row: several in succession make one rule, and one with no
        // row after it leaves no trace.
        case Record::monthRule: rule = true; break;
        case Record::closing: document.closing.push_back(tableLine(fields)); break;
        case Record::total: document.totals.emplace_back(fields[1], fields[2]); break;
        case Record::end: ended = true; break;
        case Record::kind:
            if (fields[1] != print_protocol::monthPictureKind) {
                why = "ligne " + std::to_string(lineNumber) + " : genre de document inconnu";
                return false;
            }
            document.monthPicture = true;
            break;
        case Record::category: {
            PrintCategory& c = document.categories.emplace_back();
            c.name = fields[1], c.debitsText = fields[2], c.creditsText = fields[3];
            const char* countEnd = fields[6].data() + fields[6].size();
            const auto count = std::from_chars(fields[6].data(), countEnd, c.operations);
            // "12x" leaves a character unread and "-3" is negative: both are refused, like a count
            // too large for an int.
            if (!readNumber(fields[4], c.debits) || !readNumber(fields[5], c.credits) ||
                count.ec != std::errc{} || count.ptr != countEnd || c.operations < 0) {
                why = "ligne " + std::to_string(lineNumber) + " : nombre illisible";
                return false;
            }
            break;
        }
        case Record::monthBalance: {
            PrintMonthBalance& b = document.monthBalances.emplace_back();
            b.month = fields[1], b.text = fields[2];
            if (!readNumber(fields[3], b.value)) {
                why = "ligne " + std::to_string(lineNumber) + " : nombre illisible";
                return false;
            }
            break;
        }
        }
    }
    // More balances than the maximum were refused above, so this catches too few. A table needs
    // its headings but may have no rows.
    const bool whole = document.monthPicture
                           ? document.monthBalances.size() == print_protocol::monthBalances
                           : withHeadings;
    if (!ended || !whole) {
        why = "document incomplet";
        return false;
    }
    return true;
}

std::string printTitle(const PrintDocument& document) {
    std::size_t slash = document.account.find_last_of('/');
    std::string name =
        slash == std::string::npos ? document.account : document.account.substr(slash + 1);
    return name + " — " + document.range;
}

std::string printJobName(const PrintDocument& document) {
    const std::string title = printTitle(document);
    std::string ascii;
    for (std::size_t i = 0; i < title.size();) {
        // The loop has no step of its own: decodeUtf8 moves i past the character it reads.
        char32_t c = cp437::decodeUtf8(title.data(), title.size(), i);
        char letters[2];
        int n = cp437::nearestLetters(c, letters); // none for ASCII itself
        // The letters have no terminating zero, so their count goes with them.
        if (n > 0) ascii.append(letters, static_cast<std::size_t>(n));
        else ascii += cp437::asciiFallback(c);
    }
    return ascii;
}
