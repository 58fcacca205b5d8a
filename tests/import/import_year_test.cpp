// A year of a random account and of its bank, imported as talvor-import --apply imports it (the
// account file and its companion beside it, in a folder of their own): twelve monthly OFX
// statements, or windows of a month and a half that overlap, written as OFX or as QIF (no id,
// no period), in order, backwards or shuffled. Whatever the statements and their order, every
// bank line is in the account once: each operation the bank has pointed once, each line the
// account lacked added once, nothing else pointed; and every statement imported again changes
// nothing.
#include "account_fixture.h"
#include "import/import_run.h"
#include "statement_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Day {
    int day, month; // of 2023
};

int dayOfYear(Day d) {
    static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return before[d.month - 1] + d.day;
}

Day dayNumbered(int n) {
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 1;
    while (n > lengths[month - 1])
        n -= lengths[month - 1], ++month;
    return {n, month};
}

enum class Kind { card, withdrawal, cheque, salary, fee };

struct BankLine {
    int day; // of the year
    long long cents;
    std::string name, type; // its label, its OFX TRNTYPE
    long long cheque;       // its number, 0 for none
    int id;                 // the bank's own id of it
};

struct Year {
    std::vector<Op> typed; // what the user typed, in date order
    std::vector<std::string> texts;
    std::vector<BankLine> bank; // in the bank's order
    int fees = 0, uncashed = 0;
};

// A year of a household's account: card payments posted up to three days late, withdrawals of
// one amount, cheques cashed one to three weeks after they were written (some never), the
// salary, and the bank's monthly fee of one amount that the user never types. Two payments of
// one amount a day apart, the later posted first, are not here: by the dates alone no import
// tells which is which (the first statement points the later one); the lines of one amount
// here are withdrawals the bank posts the same day, salaries, and fees.
Year yearOf(std::mt19937& random) {
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Year y;
    y.texts.reserve(4000);
    auto text = [&y](const std::string& s) { return y.texts.emplace_back(s).c_str(); };
    auto date = [&](int day) {
        const Day d = dayNumbered(day);
        char t[16];
        std::snprintf(t, sizeof t, "%02d/%02d/2023", d.day, d.month);
        return text(t);
    };
    y.typed.push_back({"01/01/2023", "*** Depart ***", 1500.00, true});
    int id = 0, purchase = 0, cheque = 1000000;
    for (int day = 1; day <= 365; ++day) {
        const Day d = dayNumbered(day);
        auto late = [&](int most) { return std::min(365, day + below(most + 1)); };
        for (int k = below(3); k > 0; --k) { // card payments, each of its own amount
            const long long cents = -(301 + 7 * purchase + below(5));
            const std::string what = "Achat " + std::to_string(++purchase);
            y.typed.push_back({date(day), text(what), static_cast<double>(cents) / 100.0});
            y.bank.push_back(
                {late(3), cents, "CB ACHAT " + std::to_string(purchase), "POS", 0, ++id});
        }
        if (below(9) == 0) { // withdrawals, two on a day now and then
            for (int k = 1 + (below(4) == 0); k > 0; --k) {
                y.typed.push_back({date(day), "Retrait", -60.00});
                char name[32];
                std::snprintf(name, sizeof name, "RETRAIT DAB %02d/%02d", d.day, d.month);
                y.bank.push_back({day, -6000, name, "ATM", 0, ++id});
            }
        }
        if (below(15) == 0) { // a cheque, cashed later or never
            const long long cents = -(1000 + 100 * below(90));
            y.typed.push_back({date(day), text("Cheque " + std::to_string(++cheque)),
                               static_cast<double>(cents) / 100.0});
            if (below(6) == 0 || day > 340) ++y.uncashed;
            else
                y.bank.push_back({std::min(365, day + 5 + below(16)), cents,
                                  "CHEQUE " + std::to_string(cheque), "CHECK", cheque, ++id});
        }
        if (d.day == 28) { // the salary
            y.typed.push_back({date(day), "Salaire", 2150.00});
            y.bank.push_back({day, 215000, "VIR SALAIRE ACME", "CREDIT", 0, ++id});
        }
        if (d.day == 5) { // the bank's fee, of one amount every month
            y.bank.push_back({day, -250, "FRAIS TENUE DE COMPTE", "FEE", 0, ++id});
            ++y.fees;
        }
    }
    std::stable_sort(y.bank.begin(), y.bank.end(),
                     [](const BankLine& a, const BankLine& b) { return a.day < b.day; });
    return y;
}

struct Window {
    int first, last; // days of the year
};

std::string yyyymmdd(int day) {
    const Day d = dayNumbered(day);
    char t[16];
    std::snprintf(t, sizeof t, "2023%02d%02d", d.month, d.day);
    return t;
}

std::string ofxOf(const Year& y, Window w) {
    std::string out =
        "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
        "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
        "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO"
        "</STATUS><STMTRS><CURDEF>EUR<BANKACCTFROM><BANKID>30004<BRANCHID>01234"
        "<ACCTID>00012345678<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>" +
        yyyymmdd(w.first) + "\n<DTEND>" + yyyymmdd(w.last) + "\n";
    for (const BankLine& b : y.bank) {
        if (b.day < w.first || b.day > w.last) continue;
        char amount[32];
        std::snprintf(amount, sizeof amount, "%lld.%02lld", b.cents / 100,
                      (b.cents < 0 ? -b.cents : b.cents) % 100);
        if (b.cents < 0 && b.cents > -100)
            std::snprintf(amount, sizeof amount, "-0.%02lld", -b.cents);
        out += "<STMTTRN>\n<TRNTYPE>" + b.type + "\n<DTPOSTED>" + yyyymmdd(b.day) + "\n<TRNAMT>" +
               amount + "\n<FITID>2023" + std::to_string(b.id) + "\n" +
               (b.cheque ? "<CHECKNUM>" + std::to_string(b.cheque) + "\n" : "") + "<NAME>" +
               b.name + "\n</STMTTRN>\n";
    }
    return out + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

std::string qifOf(const Year& y, Window w) {
    std::string out = "!Type:Bank\n";
    for (const BankLine& b : y.bank) {
        if (b.day < w.first || b.day > w.last) continue;
        const Day d = dayNumbered(b.day);
        char line[128];
        std::snprintf(line, sizeof line, "D%02d/%02d/2023\nT%.2f\n", d.day, d.month,
                      static_cast<double>(b.cents) / 100.0);
        out +=
            line + (b.cheque ? "N" + std::to_string(b.cheque) + "\n" : "") + "P" + b.name + "\n^\n";
    }
    return out;
}

// The account file of what the user typed, in euros.
void writeTyped(const std::string& path, const Year& y) {
    openAccount(y.typed);
    std::snprintf(accountPath, sizeof accountPath, "%s", path.c_str());
    account.dirty = true;
    ASSERT_EQ(writeAccountFile(), SaveResult::written);
    releaseSessionLock();
}

// talvor-import --apply of one statement: its outcome.
ImportOutcome importApply(const std::string& account, const std::string& statement) {
    EXPECT_EQ(openImportAccount(account, true), "");
    ImportRequest request;
    request.statementPath = statement;
    char companion[4200];
    companionPathFor(accountFile.target, companion, sizeof companion);
    request.companionPath = companion;
    ImportOutcome o = runImport(request);
    EXPECT_TRUE(o.ok) << o.error;
    if (o.ok) {
        std::string kept;
        std::vector<std::string> warnings;
        EXPECT_EQ(saveImport(o, account, kept, warnings), "");
        EXPECT_TRUE(warnings.empty()) << warnings[0];
    }
    releaseSessionLock();
    return o;
}

TEST(ImportYear, EveryBankLineOnceWhateverTheStatementsAndTheirOrder) {
    std::mt19937 random(20270104);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Year y = yearOf(random);
        std::vector<Window> months, overlapping;
        for (int m = 1; m <= 12; ++m) {
            const int first = dayOfYear({1, m});
            months.push_back({first, m == 12 ? 365 : dayOfYear({1, m + 1}) - 1});
        }
        for (int first = 1; first <= 365; first += 30)
            overlapping.push_back({first, std::min(365, first + 44)});
        struct Run {
            const char* what;
            const std::vector<Window>& windows;
            bool qif;
        } runs[] = {{"monthly OFX", months, false},
                    {"overlapping OFX", overlapping, false},
                    {"overlapping QIF", overlapping, true}};
        for (const Run& run : runs) {
            for (int order = 0; order < 3; ++order) {
                SCOPED_TRACE(std::string(run.what) + (order == 0   ? ", in order"
                                                      : order == 1 ? ", backwards"
                                                                   : ", shuffled"));
                ScratchFolder folder;
                const std::string path = folder.path + "/talvor.dat";
                writeTyped(path, y);
                std::vector<std::string> files;
                for (std::size_t k = 0; k < run.windows.size(); ++k)
                    files.push_back(folder.write(
                        "releve-" + std::to_string(k) + (run.qif ? ".qif" : ".ofx"),
                        run.qif ? qifOf(y, run.windows[k]) : ofxOf(y, run.windows[k])));
                std::vector<std::string> sequence = files;
                if (order == 1) std::reverse(sequence.begin(), sequence.end());
                if (order == 2) std::shuffle(sequence.begin(), sequence.end(), random);
                for (const std::string& file : sequence) {
                    const ImportOutcome o = importApply(path, file);
                    EXPECT_EQ(o.plan.ambiguous + o.plan.amountDiffers + o.plan.otherAmount, 0)
                        << file << ": every line is the account's or added";
                }
                // Every bank line once: each one of the account, or added; nothing else.
                ASSERT_EQ(openImportAccount(path, false), "");
                int pointed = 0;
                double francs = 0.0;
                for (int i = 0; i < account.count; ++i)
                    if (account.operations[i].pointed && i > 0)
                        ++pointed, francs += account.operations[i].amount;
                long long cents = 0;
                for (const BankLine& b : y.bank)
                    cents += b.cents;
                EXPECT_EQ(account.count, static_cast<int>(y.typed.size()) + y.fees);
                EXPECT_EQ(pointed, static_cast<int>(y.bank.size()));
                EXPECT_NEAR(francs / euroRate, static_cast<double>(cents) / 100.0, 0.005);
                EXPECT_EQ(account.count - 1 - pointed, y.uncashed) << "only the cheques not cashed";
                for (const std::string& file : files)
                    EXPECT_FALSE(importApply(path, file).plan.changes()) << file << " again";
            }
        }
    }
}

} // namespace
