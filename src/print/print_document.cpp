/*
 * Parses the text form of a print document one line at a time, in a single pass. Each record is
 * split at its tabs, its fields are checked as text, and its kind and field count together choose
 * where the fields are copied. Only the signature line, the headings and the closing "fin" are
 * required; other records may be absent and leave their fields empty. After a false result the
 * document may be partly filled.
 */
#include "print/print_document.h"

namespace {

// Empty fields are kept, so "a\t\tb" gives three and an empty line gives one: the result always
// has a first field. The views point into the line and own nothing.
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
        // The lead byte tells how many continuation bytes follow. 0x80 to 0xBF cannot start a
        // character, 0xC0 and 0xC1 would only encode ASCII in two bytes, and those above 0xF4 lie
        // past the last code point: all give 0 and are refused.
        int extra = b >= 0xC2 && b <= 0xDF   ? 1
                    : b >= 0xE0 && b <= 0xEF ? 2
                    : b >= 0xF0 && b <= 0xF4 ? 3
                                             : 0;
        if (extra == 0) return false;
        // A character cut off by the end of the field fails here as well, before the read: 0xC3
        // alone wants one more byte and finds none.
        for (; extra > 0; --extra, ++i)
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                return false;
    }
    return true;
}

} // namespace

bool readPrintDocument(std::string_view text, PrintDocument& document, std::string& why) {
    document = PrintDocument{};
    bool started = false, ended = false, withHeadings = false, rule = false;
    std::size_t lineNumber = 0;
    while (!ended) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos) break; // nothing more, or a last line cut short
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++lineNumber;
        if (!started) {
            if (line != "talvor-impression 1") {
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
        std::string_view kind = fields[0];
        // Tested before fields are indexed below; a known kind with the wrong number of fields
        // falls through to the unknown-line error.
        auto wants = [&](std::size_t n) { return fields.size() == n; };
        if (kind == "ligne" && wants(1 + printColumns)) {
            PrintRow& row = document.rows.emplace_back();
            for (std::size_t c = 0; c < printColumns; ++c)
                row.cells[c] = fields[1 + c];
            // The rule waits for the next row, whatever records come between, and is then used up.
            // The first row never takes it, as nothing stands above it to separate.
            row.newMonth = rule && document.rows.size() > 1;
            rule = false;
        } else if (kind == "mois" && wants(1)) rule = true;
        else if (kind == "compte" && wants(2)) document.account = fields[1];
        else if (kind == "plage" && wants(2)) document.range = fields[1];
        else if (kind == "devise" && wants(2)) document.currency = fields[1];
        else if (kind == "date" && wants(2)) document.date = fields[1];
        else if (kind == "colonnes" && wants(1 + printColumns)) {
            for (std::size_t c = 0; c < printColumns; ++c)
                document.headings[c] = fields[1 + c];
            withHeadings = true;
        } else if (kind == "total" && wants(3)) document.totals.emplace_back(fields[1], fields[2]);
        else if (kind == "fin" && wants(1)) ended = true;
        else {
            why = "ligne " + std::to_string(lineNumber) + " inconnue";
            return false;
        }
    }
    // The loop also stops when no newline is left, so a "fin" without its newline counts as
    // incomplete; lines after "fin" are never read.
    if (!ended || !withHeadings) {
        why = "document incomplet";
        return false;
    }
    return true;
}

std::string printJobName(const PrintDocument& document) {
    return document.account + " — " + document.range;
}
