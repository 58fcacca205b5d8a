// The loaded account written out for other programs: CSV, QIF or a plain-text journal that
// ledger and hledger read, in UTF-8, with amounts in francs or in euros.
#pragma once

#include "core/account.h"
#include "core/categories.h"

#include <cstdio>

enum class ExportFormat { csv, qif, journal };

// The journal's two sides of an operation: the account itself, an asset (the current account
// at the bank), and the other, its category's account under "dépenses:" or "revenus:"
// ("capitaux:divers" for no amount), into out (UTF-8, journalAccountSize), as the transactions
// and the échéances' periodic rules name them.
inline constexpr const char* journalBankAccount = "actifs:banque:courant";
inline constexpr int journalAccountSize = 3 * categoryNameBytes + 16;
void journalOtherAccount(const Operation& op, char* out);

// Writes every operation of the account, in register order, to out (the journal then the
// periodic rules of the échéances read with loadSchedulesBesideAccount). Write errors are left
// in out's error flag.
void exportAccount(std::FILE* out, ExportFormat format, bool euros);
