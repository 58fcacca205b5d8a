// The statement formats by name and file extension, once for both programs: talvor-import reads
// them (its readers are rows of import/statement.h's statementFormats, one for each row here,
// in the same order), and the register's review (F3) lists the files they name.
#pragma once

#include <cstddef>

struct StatementFormatName {
    const char* name;          // as messages and the report name it: "OFX"
    const char* extensions[4]; // lower case, without the dot, of any length; null after the last
    int listed; // how many of extensions, from the first, the review lists: the others (".txt")
                // name too many files that are no statement
};

inline constexpr StatementFormatName statementFormatNames[] = {
    {"OFX", {"ofx", "qfx", nullptr, nullptr}, 2},
    {"QIF", {"qif", nullptr, nullptr, nullptr}, 1},
    {"CSV", {"csv", "tsv", "txt", nullptr}, 1},
};
inline constexpr std::size_t statementFormatCount =
    sizeof statementFormatNames / sizeof statementFormatNames[0];
