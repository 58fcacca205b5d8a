#include "import/csv_reader.h"
#include "import/statement.h"
#include "import/statement_text.h"

#include <csv.h>

#include <algorithm>
#include <functional>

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

enum class Role { none, date, valueDate, label, label2, debit, credit, amount, cheque };

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A folded header name without its unit: "debit (€)", "montant en euros", "credit eur" give
// "debit", "montant", "credit"; the unit's currency goes to currency.
std::string withoutUnit(std::string s, std::string& currency) {
    while (!s.empty() && (s.back() == ':' || s.back() == ' '))
        s.pop_back();
    std::size_t open = s.rfind('(');
    if (!s.empty() && s.back() == ')' && open != std::string::npos) {
        std::string inner(trim(std::string_view(s).substr(open + 1, s.size() - open - 2)));
        bool code = inner.size() == 3 && std::all_of(inner.begin(), inner.end(),
                                                     [](char c) { return c >= 'a' && c <= 'z'; });
        if (inner == "€" || inner == "euro" || inner == "euros" || code) {
            std::string unit = inner == "€" || inner.substr(0, 3) == "eur" ? "EUR" : inner;
            for (char& c : unit)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            currency = unit;
            s = std::string(trim(std::string_view(s).substr(0, open)));
        }
    }
    for (std::string_view unit :
         {" en euros", " en euro", " en eur", " euros", " euro", " eur", " en €", " €", "€"}) {
        if (endsWith(s, unit) && s.size() > unit.size()) {
            s.resize(s.size() - unit.size());
            currency = "EUR";
            break;
        }
    }
    return std::string(trim(s));
}

Role roleOf(std::string_view cell, std::string& currency) {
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
        {"date de valeur", Role::valueDate},
        {"date valeur", Role::valueDate},
        {"libelle", Role::label},
        {"libelles", Role::label},
        {"libelle simplifie", Role::label},
        {"libelle operation", Role::label},
        {"libelle de l'operation", Role::label},
        {"libelle court", Role::label},
        {"description", Role::label},
        {"intitule", Role::label},
        {"intitule de l'operation", Role::label},
        {"nature de l'operation", Role::label},
        {"nature", Role::label},
        {"operation", Role::label},
        {"libelle complementaire", Role::label2},
        {"complement", Role::label2},
        {"complement de libelle", Role::label2},
        {"informations complementaires", Role::label2},
        {"libelle detaille", Role::label2},
        {"detail", Role::label2},
        {"details", Role::label2},
        {"detail de l'operation", Role::label2},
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
        {"numero de cheque", Role::cheque},
        {"numero cheque", Role::cheque},
        {"no de cheque", Role::cheque},
        {"no cheque", Role::cheque},
        {"cheque", Role::cheque},
    };
    std::string unit;
    std::string name = withoutUnit(fold(cell), unit);
    for (const Name& n : names) {
        if (name == n.text) {
            if (n.role == Role::debit || n.role == Role::credit || n.role == Role::amount)
                if (!unit.empty()) currency = unit;
            return n.role;
        }
    }
    return Role::none;
}

// Where each part of a line is found, and from which line the data starts.
struct Layout {
    char delimiter = ';';
    int headerLine = 0;    // 0 when the columns are all given by number and no header was found
    int firstDataLine = 0; // records starting on this line or later are data
    int date = -1, label = -1, memo = -1, debit = -1, credit = -1, amount = -1, cheque = -1;
    int found = 0; // columns recognised by name, to choose between separators
    std::string currency;
};

bool sameName(std::string_view cell, const std::string& wanted) {
    std::string ignored;
    return fold(cell) == fold(wanted) || withoutUnit(fold(cell), ignored) == fold(wanted);
}

// Columns of a header row (or of no header: cells == nullptr) after the user's overrides.
// A header row must itself name a date and an amount (or debit or credit) column, by the
// usual names or the user's. False when the row is not a usable header; missing names a
// column asked for by name and not in the row.
bool assignColumns(const std::vector<std::string>* cells, const CsvColumns& ov, Layout& lay,
                   std::string& missing) {
    Layout l;
    std::vector<int> labels, labels2;
    int valueDate = -1;
    if (cells) {
        for (std::size_t i = 0; i < cells->size(); ++i) {
            int c = static_cast<int>(i);
            std::string currency;
            Role role = roleOf((*cells)[i], currency);
            if (role == Role::none) continue;
            ++l.found;
            if (!currency.empty() && l.currency.empty()) l.currency = currency;
            switch (role) {
            case Role::date: l.date = l.date < 0 ? c : l.date; break;
            case Role::valueDate: valueDate = valueDate < 0 ? c : valueDate; break;
            case Role::label: labels.push_back(c); break;
            case Role::label2: labels2.push_back(c); break;
            case Role::debit: l.debit = l.debit < 0 ? c : l.debit; break;
            case Role::credit: l.credit = l.credit < 0 ? c : l.credit; break;
            case Role::amount: l.amount = l.amount < 0 ? c : l.amount; break;
            case Role::cheque: l.cheque = l.cheque < 0 ? c : l.cheque; break;
            case Role::none: break;
            }
        }
    }
    if (l.date < 0) l.date = valueDate;
    // The name is the first main label, the memo the next label column of either kind.
    if (!labels.empty()) l.label = labels[0];
    else if (!labels2.empty()) l.label = labels2[0];
    for (int c : labels2)
        if (c != l.label && l.memo < 0) l.memo = c;
    for (int c : labels)
        if (c != l.label && l.memo < 0) l.memo = c;
    if (l.debit >= 0 || l.credit >= 0) l.amount = -1;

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
    if (!place(ov.date, l.date, &namedDate) || !place(ov.label, l.label, nullptr) ||
        !place(ov.memo, l.memo, nullptr) || !place(ov.cheque, l.cheque, nullptr))
        return false;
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
    lay = l;
    return true;
}

std::string cell(const std::vector<std::string>& cells, int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= cells.size()) return "";
    return std::string(trim(cells[column]));
}

bool allEmpty(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(),
                       [](const std::string& c) { return trim(c).empty(); });
}

// Finds the separator, the header row and the columns among the first lines of text.
bool findLayout(std::string_view text, const CsvColumns& ov, Layout& out, std::string& error) {
    bool byNumber =
        ov.date.number > 0 && (ov.amount.number > 0 || ov.debit.number > 0 || ov.credit.number > 0);
    bool found = false;
    std::string missing;
    for (char delim : delimiters) {
        Layout best;
        bool have = false;
        int fallbackLine = 0;
        Layout fallback;
        RowHandler onRow = [&](int line, std::vector<std::string>& cells, bool) {
            Layout l;
            if (assignColumns(&cells, ov, l, missing)) {
                l.delimiter = delim;
                l.headerLine = line;
                l.firstDataLine = line + 1;
                best = l;
                have = true;
                return false;
            }
            // Without a header, columns given by number start at the first row they read.
            if (byNumber && fallbackLine == 0 && assignColumns(nullptr, ov, l, missing)) {
                StatementDate d;
                long long cents;
                bool money = false, bad = false;
                for (int col : {l.amount, l.debit, l.credit}) {
                    if (col < 0) continue;
                    AmountStatus s = parseCents(cell(cells, col), true, cents);
                    money |= s == AmountStatus::ok;
                    bad |= s != AmountStatus::ok && s != AmountStatus::empty;
                }
                if (parseCsvDate(cell(cells, l.date), d) && money && !bad) {
                    l.delimiter = delim;
                    l.firstDataLine = line;
                    fallback = l;
                    fallbackLine = line;
                }
            }
            return true;
        };
        int failedLine = 0;
        splitRecords(text, delim, headerSearchLines, onRow, failedLine);
        if (!have && fallbackLine > 0) {
            best = fallback;
            have = true;
        }
        if (!have) continue;
        int line = best.headerLine ? best.headerLine : best.firstDataLine;
        int outLine = out.headerLine ? out.headerLine : out.firstDataLine;
        if (!found || line < outLine || (line == outLine && best.found > out.found)) out = best;
        found = true;
    }
    if (found) return true;
    if (!missing.empty())
        error = "aucune ligne d'en-tête avec la colonne « " + excerpt(missing) + " »";
    else
        error = "aucune ligne d'en-tête reconnue dans les " + std::to_string(headerSearchLines) +
                " premières lignes (il faut une colonne de date et une de montant, ou de débit "
                "et de crédit)";
    return false;
}

// ---- Rows ---------------------------------------------------------------------------------

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A cheque number at the start of a label: "CHEQUE 1234567", "CHQ. 1234567", "Chèque n° 12".
long long chequeFromLabel(const std::string& label) {
    std::string f = fold(label);
    std::string_view s = f;
    if (startsWith(s, "cheque")) s.remove_prefix(6);
    else if (startsWith(s, "chq")) s.remove_prefix(3);
    else return 0;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == '.' || s[i] == ' ' || s[i] == ':' || s[i] == '#'))
        ++i;
    if (s.substr(i, 2) == "no" || s.substr(i, 2) == "n.") i += 2;
    else if (s.substr(i, 1) == "n" && i + 1 < s.size() && (s[i + 1] == ' ' || s[i + 1] == ':'))
        i += 1;
    while (i < s.size() && (s[i] == '.' || s[i] == ' ' || s[i] == ':'))
        ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (i == start || i - start > 18 || (i < s.size() && s[i] != ' ')) return 0;
    long long n = 0;
    for (std::size_t k = start; k < i; ++k)
        n = n * 10 + (s[k] - '0');
    return n;
}
// Rows without a date that sum up or state a balance rather than an operation.
bool isSummary(const std::string& folded) {
    for (std::string_view word : {"solde", "total", "totaux", "sous-total", "sous total",
                                  "nouveau solde", "ancien solde", "cumul", "montant total"})
        if (startsWith(folded, word)) return true;
    return false;
}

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
    StatementDate date;
    long long cents;
};

// The date and amount of a "Solde au 31/01/2024;;;2 813,40" row; false when it lacks one.
bool readBalanceRow(const std::vector<std::string>& cells, const Layout& lay, int keywordCell,
                    BalanceRow& out) {
    bool haveDate = false;
    for (const std::string& c : cells) {
        std::string_view rest = c;
        while (!haveDate && !rest.empty()) {
            std::size_t sp = rest.find(' ');
            std::string_view token = rest.substr(0, sp);
            while (!token.empty() && (token.back() == ':' || token.back() == ','))
                token.remove_suffix(1);
            if (parseCsvDate(token, out.date)) haveDate = true;
            rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
        }
        if (haveDate) break;
    }
    if (!haveDate) return false;
    int amountCell = -1;
    long long cents = 0;
    for (int i = static_cast<int>(cells.size()) - 1; i >= 0 && amountCell < 0; --i) {
        if (i == keywordCell || trim(cells[i]).empty()) continue;
        if (parseCents(cells[i], true, cents) == AmountStatus::ok) amountCell = i;
    }
    if (amountCell < 0) {
        const std::string& text = cells[keywordCell];
        std::size_t colon = text.rfind(':');
        if (colon == std::string::npos ||
            parseCents(std::string_view(text).substr(colon + 1), true, cents) != AmountStatus::ok)
            return false;
    }
    std::string folded = fold(cells[keywordCell]);
    if (cents > 0 && (amountCell == lay.debit || folded.find("debiteur") != std::string::npos))
        cents = -cents;
    out.cents = cents;
    return true;
}

int compareDates(const StatementDate& a, const StatementDate& b) {
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    return 0;
}

} // namespace

bool looksLikeCsv(std::string_view bytes) {
    std::string text = normaliseLineBreaks(toUtf8(bytes.substr(0, 64 * 1024)));
    Layout lay;
    std::string error;
    return findLayout(text, CsvColumns{}, lay, error);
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
                                                                 : nullptr;
        if (!target) {
            error = "colonnes : clé inconnue « " + excerpt(key) +
                    " » (date, libelle, memo, debit, credit, montant ou cheque)";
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
    Layout lay;
    std::string error;
    if (!findLayout(text, columns, lay, error)) return fail(0, error);

    Statement& st = result.statement;
    st.currency = lay.currency;
    std::vector<BalanceRow> balances;
    int errorLine = 0;
    std::string problem;
    RowHandler onRow = [&](int line, std::vector<std::string>& cells, bool tooWide) {
        if (tooWide) {
            errorLine = line;
            problem = "plus de " + std::to_string(maxCells) + " colonnes";
            return false;
        }
        if (allEmpty(cells) || line == lay.headerLine) return true;
        std::string dateText = cell(cells, lay.date);
        StatementDate date{};
        bool isData = line >= lay.firstDataLine && parseCsvDate(dateText, date);
        if (isData && lay.label >= 0) {
            std::string label = fold(cell(cells, lay.label));
            if (isBalanceLabel(label)) {
                BalanceRow b;
                if (isClosingBalanceText(label) && readBalanceRow(cells, lay, lay.label, b))
                    balances.push_back(b);
                return true;
            }
        }
        if (!isData) {
            // Balance and total rows, before or after the data; account details before.
            int keyword = -1;
            for (std::size_t i = 0; i < cells.size() && keyword < 0; ++i)
                if (!trim(cells[i]).empty()) keyword = static_cast<int>(i);
            std::string folded = fold(cells[keyword]);
            if (isSummary(folded)) {
                BalanceRow b;
                if (isClosingBalanceText(folded) && readBalanceRow(cells, lay, keyword, b))
                    balances.push_back(b);
                return true;
            }
            if (line < lay.firstDataLine) return true;
            bool hasAmount = false;
            for (int col : {lay.amount, lay.debit, lay.credit})
                hasAmount |= !cell(cells, col).empty();
            if (dateText.empty() && !hasAmount) return true;
            errorLine = line;
            problem =
                dateText.empty() ? "date absente" : "date illisible « " + excerpt(dateText) + " »";
            return false;
        }

        StatementLine out{};
        out.date = date;
        out.sourceLine = line;
        long long cents = 0;
        if (lay.amount >= 0) {
            std::string amountText = cell(cells, lay.amount);
            AmountStatus s = parseCents(amountText, true, cents);
            if (s != AmountStatus::ok) {
                errorLine = line;
                problem = amountProblem(s, amountText);
                return false;
            }
            out.cents = cents;
        } else {
            std::string debit = cell(cells, lay.debit), credit = cell(cells, lay.credit);
            long long d = 0, c = 0;
            AmountStatus sd = parseCents(debit, true, d), sc = parseCents(credit, true, c);
            for (auto [s, t] : {std::pair{sd, &debit}, std::pair{sc, &credit}}) {
                if (s != AmountStatus::ok && s != AmountStatus::empty) {
                    errorLine = line;
                    problem = amountProblem(s, *t);
                    return false;
                }
            }
            if (sd == AmountStatus::empty && sc == AmountStatus::empty) {
                errorLine = line;
                problem = "montant absent (ni débit ni crédit)";
                return false;
            }
            if (d != 0 && c != 0) {
                errorLine = line;
                problem = "débit et crédit tous deux remplis";
                return false;
            }
            // A debit is a debit whether the bank writes it positive or negative.
            out.cents = d != 0 ? -(d < 0 ? -d : d) : (c < 0 ? -c : c);
        }
        out.name = cleanText(cell(cells, lay.label));
        out.memo = cleanText(cell(cells, lay.memo));
        out.cheque = lay.cheque >= 0 ? chequeDigits(cell(cells, lay.cheque)) : 0;
        if (out.cheque == 0) out.cheque = chequeFromLabel(out.name);
        if (st.lines.size() >= maxStatementLines) {
            errorLine = line;
            problem = "trop d'opérations (plus de " + std::to_string(maxStatementLines) + ")";
            return false;
        }
        st.lines.push_back(std::move(out));
        return true;
    };
    int failedLine = 0;
    SplitStatus status = splitRecords(text, lay.delimiter, 0, onRow, failedLine);
    if (errorLine) return fail(errorLine, problem);
    if (status == SplitStatus::unclosedQuote)
        return fail(failedLine,
                    "guillemet non fermé jusqu'à la fin du fichier (fichier tronqué ?)");
    if (status == SplitStatus::noMemory) return fail(failedLine, "mémoire insuffisante");

    // The closing balance: the latest "Solde au ..." row, when no operation comes after it.
    const BalanceRow* closing = nullptr;
    for (const BalanceRow& b : balances)
        if (!closing || compareDates(b.date, closing->date) >= 0) closing = &b;
    if (closing) {
        bool after = std::all_of(st.lines.begin(), st.lines.end(), [&](const StatementLine& l) {
            return compareDates(l.date, closing->date) <= 0;
        });
        if (after) {
            st.hasClosingBalance = true;
            st.closingCents = closing->cents;
            st.closingDate = closing->date;
        }
    }
    result.ok = true;
    return result;
}
