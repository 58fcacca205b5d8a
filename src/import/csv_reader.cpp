#include "import/csv_reader.h"
#include "import/statement.h"
#include "import/statement_text.h"

#include <csv.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

using namespace statement_text;

namespace {

// The header row is looked for among the records that start on these first lines.
constexpr int headerSearchLines = 40;
// Cells of one record beyond this make the record an error (and bound what a line can cost).
constexpr std::size_t maxCells = 256;
constexpr char delimiters[] = {';', ',', '\t'};

// ---- Records ------------------------------------------------------------------------------

using RowHandler = std::function<bool(int line, std::vector<std::string>& cells, bool tooWide)>;

struct SplitState {
    std::vector<std::string> cells;
    int pendingStart = 0; // non-blank line fed while no record was open
    int currentLine = 0;
    int recordLine = 0; // line the record being read started on
    bool tooWide = false;
    bool stop = false;
    const RowHandler* onRow = nullptr;
};

void onField(void* field, std::size_t len, void* data) {
    auto* st = static_cast<SplitState*>(data);
    if (st->stop) return;
    if (st->recordLine == 0) st->recordLine = st->pendingStart ? st->pendingStart : st->currentLine;
    if (st->cells.size() >= maxCells) {
        st->tooWide = true;
        return;
    }
    st->cells.emplace_back(field ? static_cast<const char*>(field) : "", field ? len : 0);
}

void onRecord(int, void* data) {
    auto* st = static_cast<SplitState*>(data);
    if (st->stop) return;
    if (st->recordLine == 0) st->recordLine = st->pendingStart ? st->pendingStart : st->currentLine;
    if (!(*st->onRow)(st->recordLine, st->cells, st->tooWide)) st->stop = true;
    st->cells.clear();
    st->recordLine = 0;
    st->pendingStart = 0;
    st->tooWide = false;
}

int isSpace(unsigned char c) { return c == ' '; }

enum class SplitStatus { done, unclosedQuote, noMemory };

// Splits text (UTF-8, line breaks made "\n") into records with libcsv, giving each with the
// line it starts on. With lastLine > 0, records starting after that line are not read.
SplitStatus splitRecords(std::string_view text, char delimiter, int lastLine,
                         const RowHandler& onRow, int& failedLine) {
    csv_parser parser;
    if (csv_init(&parser, 0) != 0) return SplitStatus::noMemory;
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser, isSpace);
    SplitState st;
    st.onRow = &onRow;
    SplitStatus status = SplitStatus::done;
    std::size_t pos = 0;
    int line = 0;
    bool stoppedEarly = false;
    while (pos < text.size() && !st.stop) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view chunk = text.substr(pos, end - pos);
        ++line;
        // A record is not open when libcsv's state is "row not begun" (0).
        bool idle = parser.pstate == 0;
        if (lastLine > 0 && line > lastLine && (idle || line > lastLine + 50)) {
            stoppedEarly = true;
            break;
        }
        st.currentLine = line;
        if (idle && chunk.find_first_not_of(" \n") != std::string_view::npos)
            st.pendingStart = line;
        if (csv_parse(&parser, chunk.data(), chunk.size(), onField, onRecord, &st) !=
            chunk.size()) {
            status = SplitStatus::noMemory;
            failedLine = line;
            break;
        }
        pos = end;
    }
    if (status == SplitStatus::done && !stoppedEarly && !st.stop) {
        // Still in a quoted field at the end (libcsv's "field begun" state, 2): the quote
        // was never closed, and the rest of the file went into that field.
        if (parser.pstate == 2 && parser.quoted) {
            status = SplitStatus::unclosedQuote;
            failedLine = st.recordLine ? st.recordLine : st.pendingStart ? st.pendingStart : line;
        } else if (csv_fini(&parser, onField, onRecord, &st) != 0) {
            status = SplitStatus::noMemory;
            failedLine = line;
        }
    }
    csv_free(&parser);
    return status;
}

std::string normaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---- Header names -------------------------------------------------------------------------

enum class Role {
    none,
    date,
    valueDate,
    label,               // libellé: the line's name
    numberedDescription, // "Description 1", "Description 2" ...: the name, then the memo
    description,         // "Description": the name, unless numbered descriptions describe the
                         // line and it the account's product ("Compte personnel UBS")
    label2,              // a complement: the memo
    debit,
    credit,
    amount,
    fee,
    cheque,
    balance,
    currency,
    account,
    state,
    category,      // the bank's category of the line
    parentCategory // and the one it belongs to
};

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// "EUR" for the ways of writing euros, and so for francs; a code as capitals; "" when empty,
// "?" when it is no currency.
std::string currencyCode(std::string_view text) {
    std::string f = fold(trim(text));
    if (f.empty()) return "";
    if (f == "€" || f == "eur" || f == "euro" || f == "euros") return "EUR";
    if (f == "f" || f == "frf" || f == "franc" || f == "francs") return "FRF";
    if (f.size() == 3 &&
        std::all_of(f.begin(), f.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        for (char& c : f)
            c = static_cast<char>(c - 'a' + 'A');
        return f;
    }
    return "?";
}

// A folded header name without its unit: "debit (€)", "montant en euros", "credit eur",
// "montant(francs)" give "debit", "montant", "credit", "montant"; the unit's currency goes to
// currency.
std::string withoutUnit(std::string s, std::string& currency) {
    while (!s.empty() && (s.back() == ':' || s.back() == ' '))
        s.pop_back();
    std::size_t open = s.rfind('(');
    if (!s.empty() && s.back() == ')' && open != std::string::npos) {
        const std::string code =
            currencyCode(std::string_view(s).substr(open + 1, s.size() - open - 2));
        if (!code.empty() && code != "?") {
            currency = code;
            s = std::string(trim(std::string_view(s).substr(0, open)));
        }
    }
    static const std::pair<const char*, const char*> units[] = {
        {" en euros", "EUR"}, {" en euro", "EUR"},   {" en eur", "EUR"}, {" euros", "EUR"},
        {" euro", "EUR"},     {" eur", "EUR"},       {" en €", "EUR"},   {" €", "EUR"},
        {"€", "EUR"},         {" en francs", "FRF"}, {" francs", "FRF"}, {" frf", "FRF"},
    };
    for (const auto& [unit, code] : units) {
        if (endsWith(s, unit) && s.size() > std::strlen(unit)) {
            s.resize(s.size() - std::strlen(unit));
            currency = code;
            break;
        }
    }
    return std::string(trim(s));
}

// The role of a header cell; the currency of its unit, if it names one, goes to unit.
Role roleOf(std::string_view cell, std::string& unit) {
    struct Name {
        const char* text;
        Role role;
    };
    static const Name names[] = {
        {"date", Role::date},
        {"date operation", Role::date},
        {"date d'operation", Role::date},
        {"date de l'operation", Role::date},
        {"date comptable", Role::date},
        {"date de comptabilisation", Role::date},
        {"date de transaction", Role::date},
        {"transaction date", Role::date},
        {"started date", Role::date},
        {"date de debut", Role::date},
        {"dateop", Role::date},
        {"date de valeur", Role::valueDate},
        {"date valeur", Role::valueDate},
        {"value date", Role::valueDate},
        {"completed date", Role::valueDate},
        {"date de fin", Role::valueDate},
        {"dateval", Role::valueDate},
        {"libelle", Role::label},
        {"libelles", Role::label},
        {"libelle simplifie", Role::label},
        {"libelle operation", Role::label},
        {"libelle de l'operation", Role::label},
        {"libelle court", Role::label},
        {"label", Role::label},
        {"intitule", Role::label},
        {"intitule de l'operation", Role::label},
        {"nature de l'operation", Role::label},
        {"nature", Role::label},
        {"operation", Role::label},
        {"description", Role::description},
        {"libelle complementaire", Role::label2},
        {"complement", Role::label2},
        {"complement de libelle", Role::label2},
        {"informations complementaires", Role::label2},
        {"libelle detaille", Role::label2},
        {"detail", Role::label2},
        {"details", Role::label2},
        {"detail de l'operation", Role::label2},
        {"detail de l'ecriture", Role::label2},
        {"comment", Role::label2},
        {"debit", Role::debit},
        {"debits", Role::debit},
        {"montant debit", Role::debit},
        {"montant du debit", Role::debit},
        {"credit", Role::credit},
        {"credits", Role::credit},
        {"montant credit", Role::credit},
        {"montant du credit", Role::credit},
        {"montant", Role::amount},
        {"montant operation", Role::amount},
        {"montant de l'operation", Role::amount},
        {"amount", Role::amount},
        {"fee", Role::fee},
        {"fees", Role::fee},
        {"frais", Role::fee},
        {"numero de cheque", Role::cheque},
        {"numero cheque", Role::cheque},
        {"no de cheque", Role::cheque},
        {"no cheque", Role::cheque},
        {"cheque", Role::cheque},
        {"solde", Role::balance},
        {"accountbalance", Role::balance},
        {"balance", Role::balance},
        {"devise", Role::currency},
        {"monnaie", Role::currency},
        {"monn.", Role::currency},
        {"monn", Role::currency},
        {"currency", Role::currency},
        {"ccy", Role::currency},
        {"accountnum", Role::account},
        {"numero de compte", Role::account},
        {"numero compte", Role::account},
        {"no de compte", Role::account},
        {"no compte", Role::account},
        {"iban", Role::account},
        {"state", Role::state},
        {"status", Role::state},
        {"etat", Role::state},
        {"statut", Role::state},
        {"categorie", Role::category},
        {"category", Role::category},
        {"sous-categorie", Role::category},
        {"categorie parente", Role::parentCategory},
        {"categorie parent", Role::parentCategory},
        {"categoryparent", Role::parentCategory},
        {"parent category", Role::parentCategory},
    };
    std::string name = withoutUnit(fold(cell), unit);
    for (const Name& n : names)
        if (name == n.text) return n.role;
    // "Description 1", "Description2" ...
    if (startsWith(name, "description") && name.size() <= 13 && name.back() >= '1' &&
        name.back() <= '9')
        return Role::numberedDescription;
    return Role::none;
}

// The bank's category of a line: "Logement:Électricité" from its parent and its own name, the
// parent left out when it is the same (accents and case aside) or there is none; a colon inside a
// name is no level.
std::string bankCategory(std::string parent, std::string name) {
    for (std::string* part : {&parent, &name})
        for (char& c : *part)
            if (c == ':') c = '-';
    if (name.empty()) return parent;
    return parent.empty() || fold(parent) == fold(name) ? name : parent + ":" + name;
}

// Where each part of a line is found, and from which line the data starts.
struct Layout {
    char delimiter = ';';
    int headerLine = 0;    // 0 when there is no header row (columns by number, or plain rows)
    int firstDataLine = 0; // records starting on this line or later are data
    int date = -1, label = -1, debit = -1, credit = -1, amount = -1, fee = -1, cheque = -1;
    int balance = -1, currency = -1, account = -1, state = -1, category = -1;
    int parentCategory = -1;
    std::vector<int> memos;   // the other label columns, joined in this order as the memo
    int found = 0;            // columns recognised by name, to choose between separators
    std::string currencyName; // the currency the amount headers name ("EUR"), "" if none
};

bool sameName(std::string_view cell, const std::string& wanted) {
    std::string ignored;
    return fold(cell) == fold(wanted) || withoutUnit(fold(cell), ignored) == fold(wanted);
}

// The label columns of a header: the name's, then the memo's in the order of the row. The name
// is a libellé, else the first numbered description, else a description, else a complement.
void assignLabels(std::vector<int> labels, const std::vector<int>& numbered,
                  std::vector<int> descriptions, const std::vector<int>& complements, Layout& l) {
    if (!numbered.empty()) descriptions.clear(); // the product's, not the line's
    const std::vector<int>* const others[] = {&numbered, &descriptions, &complements};
    for (const std::vector<int>* group : others)
        labels.insert(labels.end(), group->begin(), group->end());
    if (labels.empty()) return;
    l.label = labels[0];
    l.memos.assign(labels.begin() + 1, labels.end());
    std::sort(l.memos.begin(), l.memos.end());
}

// Columns of a header row (or of no header: cells == nullptr) after the user's overrides.
// A header row must itself name a date and an amount (or debit or credit) column, by the
// usual names or the user's; a row naming no amount but two balances ("Solde" twice) has the
// amount in the first. False when the row is not a usable header; missing names a column
// asked for by name and not in the row.
bool assignColumns(const std::vector<std::string>* cells, const CsvColumns& ov, Layout& lay,
                   std::string& missing) {
    Layout l;
    std::vector<int> labels, numbered, descriptions, complements, balances;
    std::vector<std::string> units;
    int valueDate = -1;
    if (cells) {
        units.resize(cells->size());
        for (std::size_t i = 0; i < cells->size(); ++i) {
            int c = static_cast<int>(i);
            Role role = roleOf((*cells)[i], units[i]);
            if (role == Role::none) continue;
            ++l.found;
            auto first = [c](int& column) { column = column < 0 ? c : column; };
            switch (role) {
            case Role::date: first(l.date); break;
            case Role::valueDate: first(valueDate); break;
            case Role::label: labels.push_back(c); break;
            case Role::numberedDescription: numbered.push_back(c); break;
            case Role::description: descriptions.push_back(c); break;
            case Role::label2: complements.push_back(c); break;
            case Role::debit: first(l.debit); break;
            case Role::credit: first(l.credit); break;
            case Role::amount: first(l.amount); break;
            case Role::fee: first(l.fee); break;
            case Role::cheque: first(l.cheque); break;
            case Role::balance: balances.push_back(c); break;
            case Role::currency: first(l.currency); break;
            case Role::account: first(l.account); break;
            case Role::state: first(l.state); break;
            case Role::category: first(l.category); break;
            case Role::parentCategory: first(l.parentCategory); break;
            case Role::none: break;
            }
        }
    }
    if (l.date < 0) l.date = valueDate;
    assignLabels(labels, numbered, descriptions, complements, l);
    if (l.debit >= 0 || l.credit >= 0) l.amount = -1;
    if (!balances.empty()) l.balance = balances[0];
    if (l.amount < 0 && l.debit < 0 && l.credit < 0 && balances.size() >= 2)
        l.amount = balances[0], l.balance = balances[1];

    // The user's columns replace the ones found.
    bool namedDate = l.date >= 0, namedMoney = l.debit >= 0 || l.credit >= 0 || l.amount >= 0;
    auto place = [&](const CsvColumn& col, int& target, bool* named) {
        if (!col.given()) return true;
        if (col.number > 0) {
            target = col.number - 1;
            return true;
        }
        if (!cells) return false;
        for (std::size_t i = 0; i < cells->size(); ++i) {
            if (sameName((*cells)[i], col.name)) {
                target = static_cast<int>(i);
                ++l.found;
                if (named) *named = true;
                return true;
            }
        }
        missing = col.name;
        return false;
    };
    int memo = -1;
    if (!place(ov.date, l.date, &namedDate) || !place(ov.label, l.label, nullptr) ||
        !place(ov.memo, memo, nullptr) || !place(ov.cheque, l.cheque, nullptr) ||
        !place(ov.currency, l.currency, nullptr))
        return false;
    if (ov.memo.given()) l.memos = {memo};
    std::erase(l.memos, l.label);
    if (ov.amount.given()) {
        l.debit = l.credit = -1;
        if (!place(ov.amount, l.amount, &namedMoney)) return false;
    }
    if (ov.debit.given() || ov.credit.given()) {
        l.amount = -1;
        if (!place(ov.debit, l.debit, &namedMoney) || !place(ov.credit, l.credit, &namedMoney))
            return false;
    }
    if (cells && (!namedDate || !namedMoney)) return false;
    if (l.date < 0 || (l.amount < 0 && l.debit < 0 && l.credit < 0)) return false;
    // The currency of the first money column whose header names one.
    for (std::size_t i = 0; i < units.size() && l.currencyName.empty(); ++i) {
        const int c = static_cast<int>(i);
        if (c == l.amount || c == l.debit || c == l.credit) l.currencyName = units[i];
    }
    lay = l;
    return true;
}

// A cell's text, trimmed, and without the ="…" with which some banks keep a spreadsheet from
// reading a number as one ('="00012345678"').
std::string cell(const std::vector<std::string>& cells, int column) {
    if (column < 0) return "";
    const auto at = static_cast<std::size_t>(column);
    if (at >= cells.size()) return "";
    std::string_view text = trim(cells[at]);
    if (text.size() >= 3 && text.substr(0, 2) == "=\"" && text.back() == '"')
        text = trim(text.substr(2, text.size() - 3));
    return std::string(text);
}

bool allEmpty(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(),
                       [](const std::string& c) { return trim(c).empty(); });
}

// A date in either order, as a data row's date may be before the file's order is known.
bool looksLikeDate(std::string_view text) {
    StatementDate d;
    return parseCsvDate(text, DateOrder::dayFirst, d) ||
           parseCsvDate(text, DateOrder::monthFirst, d);
}

bool isAmount(std::string_view text) {
    long long cents;
    return parseCents(text, true, cents) == AmountStatus::ok;
}

// Rows without a date that sum up or state a balance rather than an operation.
bool isSummary(const std::string& folded) {
    for (std::string_view word : {"solde", "total", "totaux", "sous-total", "sous total",
                                  "nouveau solde", "ancien solde", "cumul", "montant total"})
        if (startsWith(folded, word)) return true;
    return false;
}

// The folded text of a row's first non-empty cell, and that cell's index (-1 when none).
int keywordCell(const std::vector<std::string>& cells, std::string& folded) {
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (!trim(cells[i]).empty()) {
            folded = fold(cells[i]);
            return static_cast<int>(i);
        }
    folded.clear();
    return -1;
}

struct Row {
    int line;
    std::vector<std::string> cells;
    bool tooWide;
};

// The columns of a row plainly "date; label ...; amount" (a value date may follow the date,
// and several label cells come before the amount, the first the name); false when it is not so.
bool plainColumns(const Row& row, Layout& l, int& valueDate) {
    std::vector<int> filled;
    for (std::size_t i = 0; i < row.cells.size(); ++i)
        if (!trim(row.cells[i]).empty()) filled.push_back(static_cast<int>(i));
    if (filled.size() < 3 || filled.size() > 8 || !looksLikeDate(cell(row.cells, filled[0])))
        return false;
    std::size_t k = 1;
    valueDate = -1;
    if (looksLikeDate(cell(row.cells, filled[k]))) valueDate = filled[k++];
    const int amount = filled.back();
    if (k + 1 >= filled.size() || !isAmount(cell(row.cells, amount))) return false;
    for (std::size_t i = k; i + 1 < filled.size(); ++i) {
        const std::string text = cell(row.cells, filled[i]);
        if (looksLikeDate(text) || isAmount(text)) return false;
    }
    l.date = filled[0], l.label = filled[k], l.amount = amount;
    l.memos.clear();
    for (int c = l.label + 1; c < amount; ++c)
        l.memos.push_back(c);
    l.firstDataLine = row.line;
    return true;
}

// Rows plainly "date; label; amount", when no header names the columns: every row from the
// first such one on must be so, or a balance or total. The columns of the first such row,
// false when there is none or the rows are not all so.
bool plainLayout(const std::vector<Row>& rows, Layout& out) {
    Layout l;
    int valueDate = -1;
    bool found = false;
    for (const Row& row : rows) {
        if (allEmpty(row.cells)) continue;
        if (!found) {
            found = plainColumns(row, l, valueDate);
            continue;
        }
        std::string folded;
        keywordCell(row.cells, folded);
        if (isSummary(folded)) continue;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            const int c = static_cast<int>(i);
            const bool known = c == l.date || c == valueDate || c == l.label || c == l.amount ||
                               std::find(l.memos.begin(), l.memos.end(), c) != l.memos.end();
            if (!known && !trim(row.cells[i]).empty()) return false;
        }
        if (!looksLikeDate(cell(row.cells, l.date)) || !isAmount(cell(row.cells, l.amount)))
            return false;
    }
    if (found) out = l;
    return found;
}

// The records of a text, each with the line it starts on; with lastLine > 0, those starting
// up to that line.
SplitStatus recordsOf(std::string_view text, char delimiter, int lastLine, std::vector<Row>& rows,
                      int& failedLine) {
    RowHandler onRow = [&](int line, std::vector<std::string>& cells, bool tooWide) {
        rows.push_back(Row{line, std::move(cells), tooWide});
        return true;
    };
    return splitRecords(text, delimiter, lastLine, onRow, failedLine);
}

// The message when the columns cannot be found: what was looked for, the first line of the
// file, and how to name the columns.
std::string columnsNotFound(std::string_view text, const std::string& missing) {
    std::string what =
        !missing.empty()
            ? "aucune ligne d'en-tête avec la colonne « " + excerpt(missing) + " »"
            : "aucune ligne d'en-tête reconnue dans les " + std::to_string(headerSearchLines) +
                  " premières lignes (il faut une colonne de date et une de montant, ou de "
                  "débit et de crédit)";
    LineReader reader(text);
    for (std::string_view line; reader.next(line);)
        if (!trim(line).empty())
            return what + " ; première ligne : « " + excerpt(line) +
                   " » ; nommez les colonnes avec --colonnes, par exemple "
                   "--colonnes=date=1,libelle=2,montant=3";
    return what;
}

// Finds the separator, the header row and the columns among the first lines of text: a
// header row, else the user's columns by number, else plain rows.
bool findLayout(std::string_view text, const CsvColumns& ov, Layout& out, std::string& error) {
    bool byNumber =
        ov.date.number > 0 && (ov.amount.number > 0 || ov.debit.number > 0 || ov.credit.number > 0);
    bool found = false;
    std::string missing;
    for (bool plain : {false, true}) {
        for (char delim : delimiters) {
            std::vector<Row> rows;
            int failedLine = 0;
            recordsOf(text, delim, headerSearchLines, rows, failedLine);
            Layout best;
            bool have = false;
            if (plain) {
                have = plainLayout(rows, best);
            } else {
                for (const Row& row : rows) {
                    Layout l;
                    if (assignColumns(&row.cells, ov, l, missing)) {
                        l.headerLine = row.line;
                        l.firstDataLine = row.line + 1;
                        best = l;
                        have = true;
                        break;
                    }
                    // Without a header, columns given by number start at the first row they
                    // read.
                    if (!byNumber || !assignColumns(nullptr, ov, l, missing)) continue;
                    bool money = false, bad = false;
                    for (int col : {l.amount, l.debit, l.credit}) {
                        if (col < 0) continue;
                        long long cents;
                        AmountStatus s = parseCents(cell(row.cells, col), true, cents);
                        money |= s == AmountStatus::ok;
                        bad |= s != AmountStatus::ok && s != AmountStatus::empty;
                    }
                    if (looksLikeDate(cell(row.cells, l.date)) && money && !bad) {
                        l.firstDataLine = row.line;
                        best = l;
                        have = true;
                        break;
                    }
                }
            }
            if (!have) continue;
            best.delimiter = delim;
            int line = best.headerLine ? best.headerLine : best.firstDataLine;
            int outLine = out.headerLine ? out.headerLine : out.firstDataLine;
            if (!found || line < outLine || (line == outLine && best.found > out.found)) out = best;
            found = true;
        }
        if (found) return true;
        if (!missing.empty()) break;
    }
    error = columnsNotFound(text, missing);
    return false;
}

// ---- Balances -----------------------------------------------------------------------------

// The label of a dated row that states a balance or a total ("SOLDE AU 31/01/2024"), told
// from operations such as "TOTAL ENERGIES" or "SOLDE DE TOUT COMPTE".
bool isBalanceLabel(const std::string& folded) {
    if (folded == "solde" || folded == "total" || folded == "totaux") return true;
    for (std::string_view word :
         {"solde au ", "solde le ", "solde en date", "nouveau solde", "ancien solde", "solde final",
          "solde initial", "solde crediteur", "solde debiteur", "solde precedent", "total des ",
          "sous-total", "sous total"})
        if (startsWith(folded, word)) return true;
    return false;
}

// A balance that closes the statement, rather than the one it opens with.
bool isClosingBalanceText(const std::string& folded) {
    if (!startsWith(folded, "solde") && !startsWith(folded, "nouveau solde")) return false;
    for (std::string_view word : {"initial", "precedent", "d'ouverture", "de debut", "ancien"})
        if (folded.find(word) != std::string::npos) return false;
    return true;
}

struct BalanceRow {
    bool dated;
    StatementDate date;
    long long cents;
    std::string currency; // what its text names ("Solde (FRANCS)"), "" when none
};

// The date (if any), amount and currency of a "Solde au 31/01/2024;;;2 813,40", "Solde au
// 12/10/2026 2 273,63 €" or "Solde (EUROS);5045,58" row; false when it has no amount, with in
// unreadable the text that stands where it would ("" when none).
bool readBalanceRow(const std::vector<std::string>& cells, const Layout& lay, std::size_t keyword,
                    DateOrder order, BalanceRow& out, std::string& unreadable) {
    out.dated = false;
    std::string_view afterDate; // the rest of the keyword cell after its date
    for (std::size_t i = 0; i < cells.size() && !out.dated; ++i) {
        std::string_view text = cells[i];
        std::size_t at = 0;
        while (at < text.size() && !out.dated) {
            std::size_t end = text.find(' ', at);
            if (end == std::string_view::npos) end = text.size();
            std::string_view token = text.substr(at, end - at);
            while (!token.empty() && (token.back() == ':' || token.back() == ','))
                token.remove_suffix(1);
            if (parseCsvDate(token, order, out.date)) {
                out.dated = true;
                if (i == keyword) afterDate = text.substr(end);
            }
            at = end + 1;
        }
    }
    long long cents = 0;
    int amountCell = -1;
    unreadable.clear();
    for (std::size_t i = cells.size(); amountCell < 0 && i-- > 0;) {
        const std::string text = cell(cells, static_cast<int>(i));
        if (i == keyword || text.empty() || looksLikeDate(text)) continue;
        if (parseCents(text, true, cents) == AmountStatus::ok) amountCell = static_cast<int>(i);
        else if (unreadable.empty()) unreadable = text;
    }
    if (amountCell < 0) {
        std::string_view text = cells[keyword];
        std::size_t colon = text.rfind(':');
        std::string_view rest =
            colon != std::string_view::npos ? text.substr(colon + 1) : afterDate;
        while (!rest.empty() && (rest.front() == ':' || rest.front() == ' '))
            rest.remove_prefix(1);
        if (parseCents(rest, true, cents) != AmountStatus::ok) {
            if (unreadable.empty()) unreadable = trim(rest);
            return false;
        }
    }
    std::string folded = fold(cells[keyword]);
    if (cents > 0 && ((amountCell >= 0 && amountCell == lay.debit) ||
                      folded.find("debiteur") != std::string::npos))
        cents = -cents;
    out.cents = cents;
    out.currency.clear();
    withoutUnit(folded, out.currency);
    return true;
}

// The warning for a balance row whose amount, unreadable, cannot be read.
std::string balanceWarning(const std::string& fileName, int line, const std::string& unreadable) {
    long long ignored = 0;
    return errorMessage(fileName, line,
                        balanceIgnored(parseCents(unreadable, true, ignored), unreadable));
}

int compareDates(const StatementDate& a, const StatementDate& b) {
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    return 0;
}

// ---- The rows above a table ---------------------------------------------------------------

// An account's number in a title row ("Compte chèques n° 00012345678", "Carte 4970 XXXX XXXX
// 1234"): a word of digits, X or * (groups of them joined by single spaces), with three digits
// at least and five characters in all; "" when there is none.
std::string accountNumberIn(std::string_view text) {
    auto part = [](char c) { return (c >= '0' && c <= '9') || c == 'X' || c == '*'; };
    auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!part(text[i]) || (i > 0 && letter(text[i - 1]))) {
            ++i;
            continue;
        }
        std::string number;
        std::size_t j = i;
        while (j < text.size() && (part(text[j]) || (text[j] == ' ' && j + 1 < text.size() &&
                                                     part(text[j + 1]) && !number.empty())))
            if (text[j++] != ' ') number += text[j - 1];
        bool whole = j == text.size() || !letter(text[j]);
        int digits = static_cast<int>(std::count_if(number.begin(), number.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; }));
        if (whole && digits >= 3 && number.size() >= 5) return number;
        i = j + 1;
    }
    return "";
}

// A cell that is an account's number and nothing else ("0123456A020", "CH93 0076 2011 6238
// 5295 7"): letters, digits and * with three digits at least, its spaces left out; "" when it
// is not one.
std::string accountNumberOf(std::string_view text) {
    std::string number;
    int digits = 0;
    for (char c : trim(text)) {
        if (c == ' ') continue;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && c != '*' && (c < '0' || c > '9')) return "";
        digits += c >= '0' && c <= '9';
        number += c;
    }
    return digits >= 3 && number.size() <= 40 ? number : "";
}

// What the rows above a table say of its account.
struct Titles {
    std::string number;               // its number; "" when they give none
    bool card = false;                // they name a card, not an account
    std::string currency;             // its currency: "Compte tenu en;euros", "Devise;EUR"
    int currencyLine = 0;             // the row that says it
    bool hasPeriod = false;           // a summary row gives the period
    StatementDate start{}, end{};     // ... from start to end
    std::vector<BalanceRow> balances; // its closing balance, from a summary row
};

// The next non-empty cell after cells[k], "" when none.
std::string nextCell(const std::vector<std::string>& cells, int k) {
    for (int i = k + 1; i >= 1 && static_cast<std::size_t>(i) < cells.size(); ++i)
        if (std::string c = cell(cells, i); !c.empty()) return c;
    return "";
}

// A row that sums the statement up above its table, as Société Générale writes it: the
// account, the period, the number of operations, then the date of the balance and the balance
// ('="00012345678";01/10/2026;31/10/2026;3;31/10/2026;2362,70 EUR'). False when the row is not
// so: the account and the period at least.
bool readSummaryRow(const std::vector<std::string>& cells, DateOrder order, std::string& number,
                    Titles& t, std::string& unreadable) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (std::string c = cell(cells, static_cast<int>(i)); !c.empty()) v.push_back(c);
    StatementDate from{}, to{};
    if (v.size() < 3 || accountNumberOf(v[0]).empty() || !parseCsvDate(v[1], order, from) ||
        !parseCsvDate(v[2], order, to) || compareDates(from, to) > 0)
        return false;
    std::size_t k = 3;
    if (k < v.size() &&
        std::all_of(v[k].begin(), v[k].end(), [](char c) { return c >= '0' && c <= '9'; }))
        ++k; // the number of operations
    BalanceRow b{false, to, 0, ""};
    if (k < v.size() && parseCsvDate(v[k], order, b.date)) b.dated = true, ++k;
    if (k + 1 < v.size()) return false;
    number = accountNumberOf(v[0]);
    t.hasPeriod = true, t.start = from, t.end = to;
    if (k == v.size()) return true;
    if (parseCents(v[k], true, b.cents) != AmountStatus::ok) {
        unreadable = v[k];
        return true;
    }
    // "2362,70 EUR": the balance's currency.
    if (std::size_t space = v[k].rfind(' '); space != std::string::npos) {
        const std::string code = currencyCode(std::string_view(v[k]).substr(space + 1));
        if (code != "?") b.currency = code;
    }
    b.dated = true;
    t.balances.push_back(b);
    return true;
}

// The account's number, kind, currency, period and balance from the text rows above its table:
// a row naming the account's number ("Numéro Compte;0123456A020") or its currency ("Compte
// tenu en;euros"), a summary row, else a number in any title.
Titles readTitles(const std::vector<const Row*>& rows, DateOrder order, const std::string& fileName,
                  std::vector<std::string>& warnings) {
    static const char* const numberNames[] = {
        "numero compte", "numero de compte", "numero du compte", "no compte",
        "no de compte",  "no du compte",     "account number",   "iban",
    };
    static const char* const currencyNames[] = {"compte tenu en", "devise", "devise du compte",
                                                "monnaie", "currency"};
    Titles t;
    std::string named, summarised, found;
    for (const Row* row : rows) {
        std::string title;
        for (const std::string& c : row->cells) {
            title += " " + fold(c);
            if (found.empty()) found = accountNumberIn(cleanText(c));
        }
        t.card |=
            title.find("carte") != std::string::npos && title.find("compte") == std::string::npos;
        std::string unreadable, ignored;
        if (summarised.empty() && readSummaryRow(row->cells, order, summarised, t, unreadable)) {
            if (!unreadable.empty())
                warnings.push_back(balanceWarning(fileName, row->line, unreadable));
            continue;
        }
        std::string folded;
        const int k = keywordCell(row->cells, folded);
        folded = withoutUnit(folded, ignored);
        const std::string value = nextCell(row->cells, k), code = currencyCode(value);
        auto among = [&folded](const auto& names) {
            return std::find(std::begin(names), std::end(names), folded) != std::end(names);
        };
        if (named.empty() && among(numberNames)) named = excerpt(accountNumberOf(value));
        if (t.currency.empty() && among(currencyNames) && !code.empty() && code != "?")
            t.currency = code, t.currencyLine = row->line;
    }
    t.number = !named.empty() ? named : !summarised.empty() ? excerpt(summarised) : found;
    return t;
}

// ---- Sections: one table of operations each -------------------------------------------------

struct Section {
    Layout lay;
    std::vector<const Row*> titles;   // text rows before its table
    std::vector<const Row*> data;     // its operations
    std::vector<const Row*> balances; // its balance and total rows
};

// The rows in their sections: the first table, then one for each later header row. An error
// found here is given once the rows before it are read (errorLine, error), so that the first
// error of the file is the one told.
struct SortedRows {
    std::vector<Section> sections;
    DateOrder order = DateOrder::dayFirst; // of the data rows' dates
    int errorLine = 0;
    std::string error;
};

SortedRows sortRows(const std::vector<Row>& rows, const Layout& first, const CsvColumns& columns) {
    SortedRows sorted;
    std::vector<Section>& sections = sorted.sections;
    sections.push_back(Section{first, {}, {}, {}});
    std::vector<const Row*> texts; // text rows since the last operation
    DateOrderVote vote;
    for (const Row& row : rows) {
        if (row.tooWide) {
            sorted.errorLine = row.line;
            sorted.error = "plus de " + std::to_string(maxCells) + " colonnes";
            break;
        }
        if (allEmpty(row.cells)) continue;
        Section& section = sections.back();
        const Layout& lay = section.lay;
        std::string folded;
        const int keyword = keywordCell(row.cells, folded);
        if (row.line < first.firstDataLine) {
            // Account details and balances above the first table.
            if (isSummary(folded)) section.balances.push_back(&row);
            else if (row.line != first.headerLine) section.titles.push_back(&row);
            continue;
        }
        if (row.line == lay.headerLine) continue;
        Layout next;
        std::string missing;
        if (row.line > lay.headerLine && lay.headerLine > 0 &&
            assignColumns(&row.cells, columns, next, missing)) {
            next.delimiter = first.delimiter;
            next.headerLine = row.line;
            next.firstDataLine = row.line + 1;
            sections.push_back(Section{next, texts, {}, {}});
            texts.clear();
            continue;
        }
        const std::string dateText = cell(row.cells, lay.date);
        if (looksLikeDate(dateText)) {
            if (lay.label >= 0 && isBalanceLabel(fold(cell(row.cells, lay.label)))) {
                section.balances.push_back(&row);
                continue;
            }
            section.data.push_back(&row);
            vote.note(dateText);
            texts.clear();
            continue;
        }
        if (isSummary(folded)) {
            section.balances.push_back(&row);
            continue;
        }
        bool hasAmount = false;
        for (int col : {lay.amount, lay.debit, lay.credit})
            hasAmount |= !cell(row.cells, col).empty();
        if (!hasAmount && keyword >= 0) {
            texts.push_back(&row); // a title or a remark, no operation
            continue;
        }
        sorted.errorLine = row.line;
        sorted.error =
            dateText.empty() ? "date absente" : "date illisible « " + excerpt(dateText) + " »";
        break;
    }
    sorted.order = vote.order();
    return sorted;
}

// ---- The lines of a table -------------------------------------------------------------------

// What a state column says of a line that never reached the account: pending, declined,
// reverted, cancelled (Revolut's PENDING, REVERTED, DECLINED).
bool isNotDone(std::string_view state) {
    const std::string f = fold(state);
    for (std::string_view word : {"pending", "en attente", "attente", "declin", "refus", "revert",
                                  "retabli", "annul", "cancel", "fail", "echou", "reject", "rejet"})
        if (startsWith(f, word)) return true;
    return false;
}

// The memo: the memo columns' texts, each once and not the name's again.
std::string memoOf(const std::vector<std::string>& cells, const Layout& lay,
                   const std::string& name) {
    std::string memo;
    std::vector<std::string> seen{fold(name)};
    for (int column : lay.memos) {
        const std::string text = cleanText(cell(cells, column));
        const std::string folded = fold(text);
        if (text.empty() || std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
        seen.push_back(folded);
        memo += (memo.empty() ? "" : " ") + text;
    }
    return memo;
}

// A problem on a line: the line and what is wrong; none when what is empty.
struct Failure {
    int line = 0;
    std::string what;
    bool failed() const { return !what.empty(); }
};

// The line of a data row into out; false when the row is no line of the account's (pending,
// or of no amount: a card's hold); a failure when it cannot be read.
bool readDataRow(const Row& row, const Layout& lay, DateOrder order, StatementLine& out,
                 Failure& failure) {
    const std::vector<std::string>& cells = row.cells;
    auto fail = [&](const std::string& what) {
        failure = Failure{row.line, what};
        return false;
    };
    if (lay.state >= 0 && isNotDone(cell(cells, lay.state))) return false;
    out = StatementLine{};
    const std::string dateText = cell(cells, lay.date);
    if (!parseCsvDate(dateText, order, out.date))
        return fail("date illisible « " + excerpt(dateText) + " »");
    out.sourceLine = row.line;
    if (lay.amount >= 0) {
        std::string amountText = cell(cells, lay.amount);
        AmountStatus s = parseCents(amountText, true, out.cents);
        if (s != AmountStatus::ok) return fail(amountProblem(s, amountText));
    } else {
        std::string debit = cell(cells, lay.debit), credit = cell(cells, lay.credit);
        long long d = 0, c = 0;
        AmountStatus sd = parseCents(debit, true, d), sc = parseCents(credit, true, c);
        for (auto [s, t] : {std::pair{sd, &debit}, std::pair{sc, &credit}})
            if (s != AmountStatus::ok && s != AmountStatus::empty)
                return fail(amountProblem(s, *t));
        if (sd == AmountStatus::empty && sc == AmountStatus::empty)
            return fail("montant absent (ni débit ni crédit)");
        if (d != 0 && c != 0) return fail("débit et crédit tous deux remplis");
        // A debit is a debit whether the bank writes it positive or negative.
        out.cents = d != 0 ? -(d < 0 ? -d : d) : (c < 0 ? -c : c);
    }
    if (lay.fee >= 0) {
        // A fee the bank takes beside the amount (Revolut's Fee), written positive or not.
        std::string feeText = cell(cells, lay.fee);
        long long fee = 0;
        AmountStatus s = parseCents(feeText, true, fee);
        if (s != AmountStatus::ok && s != AmountStatus::empty)
            return fail(amountProblem(s, feeText));
        out.cents -= fee < 0 ? -fee : fee;
    }
    out.name = cleanText(cell(cells, lay.label));
    out.memo = memoOf(cells, lay, out.name);
    out.chequeField = lay.cheque >= 0 ? chequeDigits(cell(cells, lay.cheque)) : 0;
    out.category = bankCategory(cleanText(cell(cells, lay.parentCategory)),
                                cleanText(cell(cells, lay.category)));
    return out.cents != 0;
}

// What a section's table gives: a statement for each account its account column names (all
// one when it has none), from statements[first] on, and the balance column's values for each.
struct SectionLines {
    std::size_t first;
    std::vector<std::string> accounts;            // the account column's values, in order
    std::vector<std::vector<long long>> balances; // the balance column's, per account
};

Failure readSectionLines(const Section& section, const Titles& titles, DateOrder order,
                         std::size_t& lineCount, std::vector<Statement>& statements,
                         SectionLines& read) {
    const Layout& lay = section.lay;
    auto statementFor = [&](const std::string& account) -> std::size_t {
        for (std::size_t k = 0; k < read.accounts.size(); ++k)
            if (read.accounts[k] == account) return k;
        read.accounts.push_back(account);
        read.balances.emplace_back();
        Statement st;
        st.account = account.empty() ? titles.number : excerpt(account);
        st.kind = titles.card ? AccountKind::card : AccountKind::bank;
        st.type = titles.card ? "carte" : "";
        st.currency = !lay.currencyName.empty() ? lay.currencyName : titles.currency;
        st.currencyLine = !lay.currencyName.empty() ? lay.headerLine : titles.currencyLine;
        st.hasPeriod = titles.hasPeriod;
        st.periodStart = titles.start;
        st.periodEnd = titles.end;
        statements.push_back(std::move(st));
        return read.accounts.size() - 1;
    };
    for (const Row* row : section.data) {
        const std::vector<std::string>& cells = row->cells;
        StatementLine out;
        Failure failure;
        if (!readDataRow(*row, lay, order, out, failure)) {
            if (failure.failed()) return failure;
            continue;
        }
        if (++lineCount > maxStatementLines)
            return {row->line,
                    "trop d'opérations (plus de " + std::to_string(maxStatementLines) + ")"};
        const std::size_t k = statementFor(cell(cells, lay.account));
        Statement& st = statements[read.first + k];
        if (lay.currency >= 0) {
            const std::string code = currencyCode(cell(cells, lay.currency));
            if (code == "?")
                return {row->line,
                        "devise illisible « " + excerpt(cell(cells, lay.currency)) + " »"};
            if (!code.empty() && st.currency.empty())
                st.currency = code, st.currencyLine = row->line;
            if (!code.empty() && code != st.currency)
                return {row->line, "ligne en " + code + " dans un relevé en " + st.currency +
                                       " : une seule devise par relevé"};
        }
        long long balance = 0;
        if (lay.balance >= 0 &&
            parseCents(cell(cells, lay.balance), true, balance) == AmountStatus::ok)
            read.balances[k].push_back(balance);
        st.lines.push_back(std::move(out));
    }
    if (read.accounts.empty()) statementFor(""); // no line, or none of the account's
    return {};
}

// ---- The closing balance ----------------------------------------------------------------------

// The balance rows of a section that close it, read; those that cannot be read are told in
// warnings.
std::vector<BalanceRow> closingRows(const Section& section, DateOrder order,
                                    const std::string& fileName,
                                    std::vector<std::string>& warnings) {
    const Layout& lay = section.lay;
    std::vector<BalanceRow> rowsRead;
    for (const Row* row : section.balances) {
        std::string folded;
        int keyword = keywordCell(row->cells, folded);
        if (lay.label >= 0 && looksLikeDate(cell(row->cells, lay.date)))
            keyword = lay.label, folded = fold(cell(row->cells, lay.label));
        if (keyword < 0 || !isClosingBalanceText(folded)) continue;
        BalanceRow b;
        std::string unreadable;
        if (readBalanceRow(row->cells, lay, static_cast<std::size_t>(keyword), order, b,
                           unreadable)) {
            rowsRead.push_back(b);
        } else {
            warnings.push_back(balanceWarning(fileName, row->line, unreadable));
        }
    }
    return rowsRead;
}

// The running balance after the last operation, from a balance column: the last row's when the
// file is oldest first, the first row's when it is newest first; a balance that stays the same
// is the account's as the file was written. False when the column does not add up so.
bool balanceFromColumn(const Statement& st, const std::vector<long long>& b, long long& cents) {
    if (b.empty() || b.size() != st.lines.size()) return false;
    bool forward = true, backward = true, same = true;
    for (std::size_t i = 1; i < b.size(); ++i) {
        forward &= b[i] == b[i - 1] + st.lines[i].cents;
        backward &= b[i - 1] == b[i] + st.lines[i - 1].cents;
        same &= b[i] == b[0];
    }
    if (!forward && !backward && !same) return false;
    cents = forward ? b.back() : b.front();
    return true;
}

// Each statement's closing balance: the latest "Solde au ..." row (or summary row) in its
// currency that no operation comes after, else an undated "Solde" row, else the balance
// column's.
void closeStatements(const std::vector<BalanceRow>& rowsRead, const SectionLines& read,
                     std::vector<Statement>& statements) {
    for (std::size_t k = 0; k < read.accounts.size(); ++k) {
        Statement& st = statements[read.first + k];
        StatementDate latest{};
        for (const StatementLine& l : st.lines)
            if (compareDates(l.date, latest) > 0) latest = l.date;
        // A statement that does not say its currency is read in euros.
        const std::string currency = st.currency.empty() ? "EUR" : st.currency;
        std::vector<const BalanceRow*> rows;
        for (const BalanceRow& b : rowsRead)
            if (b.currency.empty() || b.currency == currency) rows.push_back(&b);
        const BalanceRow* closing = nullptr;
        for (const BalanceRow* b : rows)
            if (b->dated && (!closing || compareDates(b->date, closing->date) >= 0)) closing = b;
        if (closing && compareDates(latest, closing->date) > 0) closing = nullptr;
        if (!closing && !st.lines.empty())
            for (const BalanceRow* b : rows)
                if (!b->dated) closing = b;
        if (read.accounts.size() > 1) closing = nullptr; // those rows are of no one account
        long long cents = 0;
        if (closing) {
            st.hasClosingBalance = true;
            st.closingCents = closing->cents;
            st.closingDate = closing->dated ? closing->date : latest;
        } else if (balanceFromColumn(st, read.balances[k], cents)) {
            st.hasClosingBalance = true;
            st.closingCents = cents;
            st.closingDate = latest;
        }
    }
}

} // namespace

bool looksLikeCsv(std::string_view bytes) {
    std::string text = normaliseLineBreaks(toUtf8(bytes.substr(0, 64 * 1024)));
    Layout lay;
    std::string error;
    return findLayout(text, CsvColumns{}, lay, error);
}
CsvPreview previewCsv(const std::string& bytes) {
    CsvPreview preview;
    const std::string text = normaliseLineBreaks(toUtf8(bytes.substr(0, 64 * 1024)));
    // The separator by which most rows have one number of cells, two at least.
    std::vector<Row> best;
    std::size_t bestAlike = 0;
    for (char delim : delimiters) {
        std::vector<Row> rows;
        int failedLine = 0;
        recordsOf(text, delim, headerSearchLines, rows, failedLine);
        std::map<std::size_t, std::size_t> widths;
        for (const Row& row : rows)
            if (row.cells.size() >= 2) ++widths[row.cells.size()];
        std::size_t alike = 0;
        for (const auto& [width, count] : widths)
            alike = std::max(alike, count);
        if (alike > bestAlike) bestAlike = alike, best = std::move(rows), preview.delimiter = delim;
    }
    auto dated = [](const Row& row) {
        return std::any_of(row.cells.begin(), row.cells.end(),
                           [](const std::string& c) { return looksLikeDate(trim(c)); });
    };
    auto isData = [&dated](const Row& row) {
        return dated(row) &&
               std::any_of(row.cells.begin(), row.cells.end(), [](const std::string& c) {
                   return !trim(c).empty() && isAmount(trim(c)) && !looksLikeDate(trim(c));
               });
    };
    std::size_t first = 0;
    while (first < best.size() && !isData(best[first]))
        ++first;
    if (first == best.size()) first = 0; // no row of data: the first rows as they are
    else if (first > 0 && !dated(best[first - 1]) && !allEmpty(best[first - 1].cells)) {
        const Row& header = best[first - 1];
        preview.headerLine = header.line;
        for (const std::string& c : header.cells)
            preview.names.push_back(cleanText(c));
        LineReader reader(text);
        for (std::string_view line; reader.next(line);)
            if (reader.number() == header.line) preview.headerText = std::string(line);
    }
    for (std::size_t k = first; k < best.size() && preview.rows.size() < 3; ++k) {
        if (allEmpty(best[k].cells)) continue;
        std::vector<std::string> cells;
        for (int c = 0; c < static_cast<int>(best[k].cells.size()); ++c)
            cells.push_back(cleanText(cell(best[k].cells, c)));
        preview.rows.push_back(std::move(cells));
    }
    std::size_t width = preview.names.size();
    for (const auto& r : preview.rows)
        width = std::max(width, r.size());
    preview.columns = static_cast<int>(std::min<std::size_t>(width, 32));
    return preview;
}

bool parseCsvColumns(const std::string& list, CsvColumns& out, std::string& error) {
    CsvColumns cols;
    std::string_view rest = trim(list);
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view item = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty() || (comma != std::string_view::npos && trim(rest).empty())) {
            error = "colonnes : élément vide dans « " + excerpt(list) + " »";
            return false;
        }
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = "colonnes : « " + excerpt(item) + " » n'a pas la forme clé=colonne";
            return false;
        }
        std::string key = fold(trim(item.substr(0, eq)));
        std::string_view value = trim(item.substr(eq + 1));
        CsvColumn* target = key == "date"                        ? &cols.date
                            : key == "libelle" || key == "label" ? &cols.label
                            : key == "memo"                      ? &cols.memo
                            : key == "debit"                     ? &cols.debit
                            : key == "credit"                    ? &cols.credit
                            : key == "montant"                   ? &cols.amount
                            : key == "cheque"                    ? &cols.cheque
                            : key == "devise"                    ? &cols.currency
                                                                 : nullptr;
        if (!target) {
            error = "colonnes : clé inconnue « " + excerpt(key) +
                    " » (date, libelle, memo, debit, credit, montant, cheque ou devise)";
            return false;
        }
        if (target->given()) {
            error = "colonnes : « " + key + " » est donnée deux fois";
            return false;
        }
        if (value.empty()) {
            error = "colonnes : « " + key + " » sans colonne";
            return false;
        }
        bool digits =
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) {
            if (value.size() > 3 || value == "0" || std::stoi(std::string(value)) > 256) {
                error = "colonnes : numéro de colonne hors limites « " + excerpt(value) +
                        " » (de 1 à 256)";
                return false;
            }
            target->number = std::stoi(std::string(value));
        } else {
            target->name = cleanText(value);
        }
    }
    if (cols.amount.given() && (cols.debit.given() || cols.credit.given())) {
        error = "colonnes : « montant » ou bien « debit » et « credit », pas les deux";
        return false;
    }
    out = cols;
    return true;
}

StatementResult readCsvStatement(const std::string& bytes, const std::string& fileName,
                                 const CsvColumns& columns) {
    StatementResult result;
    auto fail = [&](int line, const std::string& what) {
        result = StatementResult{};
        result.error = errorMessage(fileName, line, what);
        return result;
    };
    if (bytes.size() > maxStatementBytes) return fail(0, "fichier trop gros (plus de 16 Mo)");
    std::string text = normaliseLineBreaks(toUtf8(bytes));
    Layout first;
    std::string error;
    if (!findLayout(text, columns, first, error)) {
        fail(0, error);
        // No header row, and none the user's names point at: the user may name the columns.
        result.columnsUnknown = !columns.date.given() && !columns.amount.given() &&
                                !columns.debit.given() && !columns.credit.given();
        return result;
    }
    std::vector<Row> rows;
    int failedLine = 0;
    SplitStatus status = recordsOf(text, first.delimiter, 0, rows, failedLine);
    const SortedRows sorted = sortRows(rows, first, columns);

    // Each section's account from the rows above it, its lines, then its closing balance.
    std::size_t lineCount = 0;
    for (const Section& section : sorted.sections) {
        if (&section != &sorted.sections.front() && section.data.empty()) continue;
        const Titles titles = readTitles(section.titles, sorted.order, fileName, result.warnings);
        SectionLines read{result.statements.size(), {}, {}};
        if (Failure f =
                readSectionLines(section, titles, sorted.order, lineCount, result.statements, read);
            f.failed())
            return fail(f.line, f.what);
        std::vector<BalanceRow> closing =
            closingRows(section, sorted.order, fileName, result.warnings);
        closing.insert(closing.end(), titles.balances.begin(), titles.balances.end());
        closeStatements(closing, read, result.statements);
    }
    if (sorted.errorLine) return fail(sorted.errorLine, sorted.error);
    if (status == SplitStatus::unclosedQuote)
        return fail(failedLine,
                    "guillemet non fermé jusqu'à la fin du fichier (fichier tronqué ?)");
    if (status == SplitStatus::noMemory) return fail(failedLine, "mémoire insuffisante");
    result.ok = true;
    return result;
}
