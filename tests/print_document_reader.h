// The print document that the register hands to the printer, read back for the tests with
// talvor-export's own reader; and the screen's amounts as paper writes them.
#pragma once

#include "print/print_document.h"

#include <gtest/gtest.h>

#include <string>

inline PrintDocument readPrinted(const std::string& text) {
    PrintDocument d;
    std::string why;
    EXPECT_TRUE(readPrintDocument(text, d, why)) << why << "\n" << text;
    return d;
}

// An amount as the screen shows it ("  -1234567.89 ", blanks around) as paper writes it: the
// units in groups of three between narrow no-break spaces, a comma before the cents
// ("-1 234 567,89"). A blank cell stays empty.
inline std::string onPaper(const std::string& screen) {
    std::size_t a = screen.find_first_not_of(' '), b = screen.find_last_not_of(' ');
    if (a == std::string::npos) return "";
    std::string text = screen.substr(a, b - a + 1), out;
    std::size_t units = text.find('.'), first = text[0] == '-' ? 1 : 0;
    if (units == std::string::npos) units = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > first && i < units && (units - i) % 3 == 0) out += "\u202F";
        out += i == units ? ',' : text[i];
    }
    return out;
}

// The cells of a line above or below the rows: its label and three amounts.
inline PrintCells tableLine(const std::string& label, const std::string& debit,
                            const std::string& credit, const std::string& balance) {
    return {"", "", label, debit, credit, balance};
}
