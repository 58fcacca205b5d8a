// The loaded account written out for other programs: CSV, QIF or a plain-text journal that
// ledger and hledger read, in UTF-8, with amounts in francs or in euros.
#pragma once

#include <cstdio>

enum class ExportFormat { csv, qif, journal };

// Writes every operation of the account, in register order, to out (the journal then the
// periodic rules of the échéances read with loadSchedulesBesideAccount). Write errors are left
// in out's error flag.
void exportAccount(std::FILE* out, ExportFormat format, bool euros);
