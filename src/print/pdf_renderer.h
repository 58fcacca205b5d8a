// A print document drawn as A4 portrait PDF pages with cairo and pango. On every page a header
// (the account, the date of printing and "Page 1/3"; the range, its period and the currency)
// and the column headings over the table, in a monospaced font so that the columns line up as
// on the screen: every amount right-aligned and no cell cut, the label column taking the width
// left, the header's ends at the table's. The first page opens with the opening lines, every
// other with "Report" and the balance carried; every page but the last ends with "À reporter"
// and the balance of its last row; a thin rule between months. The last page holds the closing
// lines and the totals, with the last rows above them: never a page of totals alone. The font
// is DejaVu (fonts-dejavu-core), which has the accented letters and the PC's other glyphs.
#pragma once

#include "print/print_document.h"

#include <string>
#include <vector>

// The lines of the table on a page, below its headings: the opening lines or "Report", the
// rows, then "À reporter", or on the last page the closing lines and the totals.
inline constexpr int pageLines = 62;
// The rows the last page holds at least above the closing lines (fewer only in a document of
// fewer rows).
inline constexpr int rowsKeptWithTotals = 3;

// The rows of operations on each page, in order.
std::vector<int> pageRowCounts(const PrintDocument& document);

// The PDF of the document into pdf. False, with the reason in French, when cairo fails.
bool renderPdf(const PrintDocument& document, std::string& pdf, std::string& why);
