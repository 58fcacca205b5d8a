/*
 * Turns an import request into the text answer of the review, one record per line. reviewAnswer
 * writes the head record, runs the import, then takes one path: the list of accounts, the columns
 * of a CSV that could not be mapped, a refusal, or the full plan. Each path appends to the same
 * string through record, which keeps separators out of the fields. Displayed texts are first
 * converted to CP437 and cut, while keys, file names, identities and categories stay UTF-8 within
 * a byte bound. The plan may only be built from a successful outcome, since it reads the chosen
 * statement and its matched lines.
 */
#include "import/review_plan.h"

#include "core/account.h"
#include "core/import_record.h"
#include "platform/cp437.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// A UTF-8 text as the register shows it: CP437, with the letters it lacks as their nearest
// ones, control characters as spaces, at most maxCharacters.
std::string cp437Text(const std::string& utf8, std::size_t maxCharacters) {
    // The output has one byte per character, so its size is the number of characters shown.
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size() && out.size() < maxCharacters) {
        // Nothing else in the loop advances i: decodeUtf8 moves it past the character read.
        const char32_t c = cp437::decodeUtf8(utf8.data(), utf8.size(), i);
        char letters[2] = {' ', ' '};
        int k = c < 0x20 ? 1 : cp437::fold(c, letters);
        if (k == 0) letters[0] = cp437::asciiFallback(c), k = 1;
        // The limit is tested again inside a pair: with one place left, a two-letter replacement
        // keeps only its first letter.
        for (int j = 0; j < k && out.size() < maxCharacters; ++j)
            out += letters[j];
    }
    return out;
}

// One record: its name and fields joined by tabs, no field holding a tab or a line break.
void record(std::string& out, const ReviewRecordKind& kind,
            std::initializer_list<std::string> fields = {}) {
    out += kind.name;
    for (const std::string& f : fields) {
        out += reviewFieldSeparator;
        for (char c : f) {
            // Where char is signed, accented bytes are negative and would count as below 0x20; the
            // cast keeps them from becoming "?".
            const auto b = static_cast<unsigned char>(c);
            out += b < 0x20 || b == 0x7F ? '?' : c;
        }
    }
    out += '\n';
}

std::string date(const StatementDate& d) {
    char text[16];
    // The remainders hold each part to its width, so the field stays at eight digits: 5 March 2024
    // gives "20240305".
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
    return text;
}

std::string number(long long n) { return std::to_string(n); }

// A UTF-8 text handed on to the companion, within the protocol's bound (cut at a character).
std::string utf8Field(const std::string& text) {
    if (text.size() <= reviewRecordTextBytes) return text;
    // text[end] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut
    // falls inside a character, so it moves back to that character's first byte, which is dropped
    // as well.
    std::size_t end = reviewRecordTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
std::string flag(bool on) { return on ? "1" : "0"; }

// The indexes joined by ",", or "-" when there is none.
std::string indexes(const std::vector<int>& operations) {
    // Indexes 3 and 8 give "3,8". An empty list gives the mark for none, so the field is never
    // blank.
    std::string out;
    for (int i : operations) {
        if (!out.empty()) out += reviewIndexSeparator;
        out += std::to_string(i);
    }
    return out.empty() ? reviewNone : out;
}

const char* fateName(LineOutcome outcome) {
    // The fate's numeric value is the position in reviewFateNames, so the enumerators and the
    // names must keep the same order.
    return reviewFateNames[static_cast<std::size_t>(reviewFateOf(outcome))];
}

void accounts(std::string& out, const ImportOutcome& outcome) {
    record(out, review_record::accounts,
           {number(static_cast<long long>(outcome.statements.size()))});
    // Ranks start at 1 but outcome.chosen at 0, hence place - 1 below: chosen 1 flags rank 2.
    // Braced lists are evaluated left to right, so ++place in the first field is done before the
    // last one reads place.
    int place = 0;
    for (const Statement& st : outcome.statements) {
        record(out, review_record::account,
               {number(++place), cp437Text(accountName(st), reviewNameCharacters),
                cp437Text(st.type, reviewTypeCharacters), flag(st.kind == AccountKind::card),
                number(static_cast<long long>(st.lines.size())),
                st.hasClosingBalance ? number(st.closingCents) : reviewNone,
                flag(place - 1 == outcome.chosen)});
    }
}

void plan(std::string& out, const ImportOutcome& outcome) {
    const Statement& st = outcome.statement();
    const ImportPlan& p = outcome.plan;
    record(out, review_record::statement,
           {cp437Text(outcome.formatName, reviewFormatCharacters),
            cp437Text(st.bank, reviewBankCharacters), cp437Text(st.account, reviewNameCharacters),
            cp437Text(st.type, reviewTypeCharacters), flag(st.kind == AccountKind::card),
            outcome.currency == "FRF" ? reviewFrancs : reviewEuros,
            st.hasPeriod ? date(st.periodStart) : reviewNone,
            st.hasPeriod ? date(st.periodEnd) : reviewNone,
            st.hasClosingBalance ? number(st.closingCents) : reviewNone,
            st.hasClosingBalance ? date(st.closingDate) : reviewNone,
            flag(outcome.comparesBalance()), date(p.balanceDate),
            number(static_cast<long long>(st.lines.size())), utf8Field(outcome.accountKey)});
    // Sixteen hexadecimal digits with leading zeros, so a 64-bit hash has a fixed width.
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(outcome.fileHash));
    record(out, review_record::file, {number(outcome.fileSize), hash, utf8Field(outcome.fileName)});
    // Nothing accepted: the pointed operations up to the balance's date.
    ImportPlan none;
    // With no lines in it, this plan accepts nothing; it keeps only the operations to leave out of
    // the balance.
    none.pointedAfter = p.pointedAfter;
    const double base = bankBalanceAfter(st, none, outcome.options);
    // Rounded, not truncated: 0.29 * 100.0 is slightly under 29 in floating point and would lose a
    // cent.
    record(out, review_record::base, {number(std::llround(base * 100.0))});
    for (int i : p.pointedAfter)
        record(out, review_record::after, {number(i)});
    // st.lines, p.lines and outcome.identities are read with the same index, so all three must
    // follow the statement's order.
    for (std::size_t k = 0; k < p.lines.size(); ++k) {
        const StatementLine& line = st.lines[k];
        const LineMatch& m = p.lines[k];
        // One byte more than the label, zeroed, so the text always has a terminator to stop at.
        char added[labelBytes + 1] = {};
        additionLabel(line, added);
        char francs[40];
        std::snprintf(francs, sizeof francs, "%.17g", statementFrancs(line.cents, outcome.options));
        record(out, review_record::line,
               {date(line.date), number(line.cents),
                cp437Text(lineLabel(line), reviewLabelCharacters), fateName(m.outcome),
                m.operation >= 0 ? number(m.operation) : reviewNone, indexes(m.candidates), added,
                francs, flag(m.recorded), utf8Field(outcome.identities[k]),
                utf8Field(line.category)});
    }
    record(out, review_record::end);
}

// The first lines of a CSV whose columns were not found, for the register to let them be named.
void columns(std::string& out, const std::string& path) {
    // The file is read again from its path. If that fails nothing is added, and the answer has no
    // end record.
    std::string bytes, error;
    if (!readStatementFile(path, bytes, error)) return;
    const CsvPreview preview = previewCsv(bytes);
    char key[reviewRecordTextBytes];
    const std::string_view header = headerKey(preview.headerText, key, sizeof key);
    record(out, review_record::columns,
           {number(preview.columns),
            preview.headerLine > 0 ? number(preview.headerLine) : reviewNone,
            header.empty() ? reviewNone : std::string(header)});
    // A row may have fewer cells than the preview has columns; the missing ones become empty
    // fields, so every column record has the same number of fields.
    auto cellOf = [](const std::vector<std::string>& cells, int c) {
        return static_cast<std::size_t>(c) < cells.size()
                   ? cp437Text(cells[static_cast<std::size_t>(c)], reviewCellCharacters)
                   : std::string();
    };
    for (int c = 0; c < preview.columns; ++c) {
        // Filled up with empty strings when the preview has few rows. The record below reads three
        // examples, so reviewColumnExamples must not go below 3.
        std::vector<std::string> examples;
        for (int r = 0; r < reviewColumnExamples; ++r)
            examples.push_back(static_cast<std::size_t>(r) < preview.rows.size()
                                   ? cellOf(preview.rows[static_cast<std::size_t>(r)], c)
                                   : std::string());
        record(out, review_record::column,
               {number(c + 1), cellOf(preview.names, c), examples[0], examples[1], examples[2]});
    }
    record(out, review_record::end);
}

} // namespace

ReviewFate reviewFateOf(LineOutcome outcome) {
    // Mapped by name, so LineOutcome can be reordered without changing the words sent to the
    // register. With no default, a compiler can warn of an outcome left out.
    switch (outcome) {
    case LineOutcome::toPoint: return ReviewFate::toPoint;
    case LineOutcome::alreadyPointed: return ReviewFate::alreadyPointed;
    case LineOutcome::toAdd: return ReviewFate::toAdd;
    case LineOutcome::ambiguous: return ReviewFate::ambiguous;
    case LineOutcome::otherAmount: return ReviewFate::otherAmount;
    case LineOutcome::amountDiffers: return ReviewFate::amountDiffers;
    }
    // Reached only by a value outside the cases above.
    return ReviewFate::otherAmount;
}

std::string reviewAnswer(const ImportRequest& request, bool accountChosen) {
    std::string out;
    record(out, review_record::head, {number(reviewFormatVersion)});
    ImportRequest asked = request;
    asked.additionsMustFit = false; // the register adds those that fit
    const ImportOutcome outcome = runImport(asked);
    // Tested before outcome.ok: with several accounts and none chosen, the list is the answer
    // whether the import succeeded or not. Unknown columns come next, ahead of the general
    // refusal, because the user can still name them.
    if (!accountChosen && outcome.statements.size() > 1) accounts(out, outcome);
    else if (!outcome.ok && outcome.columnsUnknown) columns(out, request.statementPath);
    else if (!outcome.ok)
        record(out, review_record::refusal, {cp437Text(outcome.error, reviewMessageCharacters)});
    else plan(out, outcome);
    return out;
}
