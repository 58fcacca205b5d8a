// F3 on a CSV file whose columns talvor-import cannot find: a box over the window lists the
// file's columns (their header cell and first values, as the import's answer gives them in
// review.columns) and the user says which is the date, the label, the amount (or the debit and
// the credit) and the currency.
#pragma once

#include <cstddef>

// The box for the columns of the file (fileShown: as the list shows it, UTF-8); true with the
// columns as talvor-import's --colonnes reads them ("date=1,libelle=3,montant=5") once the user
// confirms them with Enter, false when the user leaves with Escape.
bool nameStatementColumns(const char* fileShown, char* columns, std::size_t size);
