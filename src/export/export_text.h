// What the exports of the account and of its échéances write alike: amounts in a currency and
// to the cent, labels as UTF-8, CSV fields, the journal's descriptions.
#pragma once

#include "core/account.h"
#include "core/categories.h"

#include <cstdio>

inline constexpr int utf8LabelSize = 3 * labelBytes + 1;
// The journal's two sides of an operation: the account itself, an asset (the current account
// at the bank), and the other, its category's account under "dépenses:" or "revenus:"
// ("capitaux:divers" for no amount), into out (UTF-8, journalAccountSize), as the transactions
// and the échéances' periodic rules name them.
inline constexpr const char* journalBankAccount = "actifs:banque:courant";
inline constexpr int journalAccountSize = 3 * categoryNameBytes + 16;
void journalOtherAccount(const Operation& op, char* out);
// Francs in the export's currency.
double inCurrency(double francs, bool euros);
// "%.2f", the screen's rounding, never "-0.00".
void formatCents(double value, char* out, int size);
// Eight decimals, trailing zeros dropped down to two: -249.90, 65.5957, 15.24490189.
void formatPrecise(double value, char* out, int size);
// A CP437 text into UTF-8, every byte as the glyph the screen shows for it; out holds at
// least 3 × length + 1 bytes. Returns the length written.
int toUtf8(const char* text, int length, char* out);
// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line end.
void writeCsvField(std::FILE* out, const char* text);
// A label (CP437, an operation's 29 bytes) as the journal's description: nothing that ledger
// and hledger read as something else, "Sans libellé" for an empty one; out holds utf8LabelSize.
void journalDescription(const char* label, char* out);
