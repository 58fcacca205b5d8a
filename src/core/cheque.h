// The one reading of cheques: the number a label names, as people and banks write one. The
// register's C key follows it and the import matches statements with it.
#pragma once

#include <cstddef>

enum class TextEncoding { cp437, utf8 };

// The number of the cheque a text names, 0 when it names none: "Cheque 8123451", "Chèque n° 42",
// "CHQ. 1234567", "CHQ N°1234567", "CHEQUE : 1234567", "CHEQUE EMIS 12", "1234567 CHEQUE EMIS".
// Case, accents and the spaces between words are not looked at; leading zeros do not count. A
// number that runs into a letter, a '/' or a '-' (a date, a range) is none, and so is one of more
// than 18 digits, or 0. The text is read within its first 160 characters.
long long chequeInText(const char* text, std::size_t length, TextEncoding encoding);

// The cheque of a record's label (CP437), within its own bytes.
long long labelCheque(const char* label);
