// A print document drawn as A4 portrait PDF pages with cairo and pango: on every page a header
// (the account, the range in words and the currency, the date of printing, "Page 1/3"), the
// column headings and up to pageRows rows in a monospaced font, so that the columns line up as
// on the screen, every amount right-aligned and no cell cut; a thin rule between months; the
// totals after the last row. The font is DejaVu (fonts-dejavu-core), which has the accented
// letters and the PC's other glyphs.
#pragma once

#include "print/print_document.h"

#include <string>

// The rows of operations on one page.
inline constexpr int pageRows = 60;

// The pages the document takes: its rows, pageRows a page, then the totals (and the rule
// above them), on a page of their own when the last one has no room left for them.
int pageCount(const PrintDocument& document);

// The PDF of the document into pdf. False, with the reason in French, when cairo fails.
bool renderPdf(const PrintDocument& document, std::string& pdf, std::string& why);
