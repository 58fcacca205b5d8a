#include "print/pdf_renderer.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <numbers>
#include <pango/pangocairo.h>
#include <unordered_map>

namespace {

// A4 portrait in points, its margins, and where the parts of a page go.
constexpr double pageWidth = 595.28, pageHeight = 841.89;
constexpr double marginLeft = 42, marginRight = 42, marginTop = 36;
constexpr double usableWidth = pageWidth - marginLeft - marginRight;
constexpr double rowPitch = 11.5;               // one row of the table
constexpr double headingTop = marginTop + 36;   // the column headings
constexpr double firstRowTop = headingTop + 16; // the first row of operations
constexpr double largestTableSize = 9.0;        // the table's font size, when it fits
constexpr const char* tableFamily = "DejaVu Sans Mono";
constexpr const char* headerFamily = "DejaVu Sans";
constexpr int columnGap = 2; // spaces between columns

// Every glyph the register prints takes one cell of the monospaced table.
std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The words of the lines that carry the balance from a page to the next.
constexpr const char* carriedOut = "À reporter";
constexpr const char* carriedIn = "Report";

// A line of the table that is not an operation: a label and the balance column.
PrintCells carryLine(const char* label, const std::string& balance) {
    PrintCells cells;
    cells[2] = label;
    cells[printColumns - 1] = balance;
    return cells;
}

// The lines the end of the document takes on the last page: a gap for the rule, the closing
// lines, and the totals after a blank line.
int closingLines(const PrintDocument& d) {
    int n = 1 + static_cast<int>(d.closing.size());
    if (!d.totals.empty()) n += 1 + static_cast<int>(d.totals.size());
    return n;
}

// The table's columns, in characters: each as wide as its widest cell or heading, the label
// column then widened to fill the width the page gives (at most maxCharacters in all).
struct Table {
    std::array<std::size_t, printColumns> width{};
    std::size_t lineCharacters = 0;

    explicit Table(const PrintDocument& d) {
        auto fit = [this](const PrintCells& cells) {
            for (std::size_t c = 0; c < printColumns; ++c)
                width[c] = std::max(width[c], characters(cells[c]));
        };
        fit(d.headings);
        for (const auto* lines : {&d.opening, &d.rows, &d.closing})
            for (const PrintRow& row : *lines)
                fit(row.cells);
        for (const char* label : {carriedOut, carriedIn})
            width[2] = std::max(width[2], characters(label));
        for (std::size_t w : width)
            lineCharacters += w;
        lineCharacters += columnGap * (printColumns - 1);
        for (const auto& [name, value] : d.totals)
            widen(characters(name) + columnGap + characters(value));
    }

    void widen(std::size_t characters) {
        if (characters <= lineCharacters) return;
        width[2] += characters - lineCharacters;
        lineCharacters = characters;
    }

    static void pad(std::string& line, std::size_t n) { line.append(n, ' '); }

    // The cells padded into their columns: texts to the left, amounts to the right.
    std::string line(const PrintCells& cells) const {
        std::string out;
        for (std::size_t c = 0; c < printColumns; ++c) {
            std::size_t n = characters(cells[c]);
            if (c > 0) pad(out, columnGap);
            if (c >= firstAmountColumn) pad(out, width[c] - n);
            out += cells[c];
            if (c < firstAmountColumn) pad(out, width[c] - n);
        }
        return out;
    }

    // A total: its name, then its value right-aligned at the end of the table.
    std::string totalLine(const std::string& name, const std::string& value) const {
        std::string out = name;
        std::size_t used = characters(name), n = characters(value);
        pad(out, lineCharacters - used - n);
        out += value;
        return out;
    }
};

struct Fonts {
    PangoFontDescription *table = nullptr, *tableBold = nullptr, *header = nullptr,
                         *headerBold = nullptr;
    ~Fonts() {
        for (PangoFontDescription* f : {table, tableBold, header, headerBold})
            if (f) pango_font_description_free(f);
    }
};

PangoFontDescription* font(const char* family, double size, bool bold) {
    PangoFontDescription* f = pango_font_description_new();
    pango_font_description_set_family(f, family);
    pango_font_description_set_absolute_size(f, size * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(f, PANGO_WEIGHT_BOLD);
    return f;
}

struct Drawing {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoLayout* layout = nullptr;
    PangoFont *tableFont = nullptr, *tableBoldFont = nullptr;
    ~Drawing() {
        for (PangoFont* f : {tableFont, tableBoldFont})
            if (f) g_object_unref(f);
        if (layout) g_object_unref(layout);
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }

    // A text through pango, its top left at x, y (its top right with rightAligned).
    void show(const PangoFontDescription* f, double x, double y, const std::string& text,
              bool rightAligned = false) {
        pango_layout_set_font_description(layout, f);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        if (rightAligned) {
            int width = 0, height = 0;
            pango_layout_get_size(layout, &width, &height);
            x -= width / double(PANGO_SCALE);
        }
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }

    void rule(double y, double width, double thickness, double grey) {
        cairo_save(cr);
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_set_line_width(cr, thickness);
        cairo_move_to(cr, marginLeft, y);
        cairo_line_to(cr, marginLeft + width, y);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
};

// The rows of the table, drawn as glyphs placed on the monospaced grid: a row of thousands
// of pages through pango's layout would take seconds. Each character's glyph is looked up
// once; blanks draw nothing. A row with a character that the table's font lacks is left to
// pango, which finds it in another font.
class GlyphGrid {
  public:
    GlyphGrid(PangoFont* font, double characterAdvance, double baselineOffset)
        : scaled(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font))),
          advance(characterAdvance), baseline(baselineOffset) {}

    // Adds a row at top; false (nothing added) when the font lacks one of its characters.
    bool add(const std::string& line, double top) {
        const std::size_t glyphsBefore = glyphs.size(), textBefore = text.size();
        std::size_t column = 0;
        for (std::size_t i = 0; i < line.size(); ++column) {
            std::size_t k = 1;
            while (i + k < line.size() && (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80)
                ++k;
            const std::string_view character(line.data() + i, k);
            i += k;
            if (character == " ") continue;
            unsigned long index = glyphOf(character);
            if (index == 0) {
                glyphs.resize(glyphsBefore);
                clusters.resize(glyphsBefore);
                text.resize(textBefore);
                return false;
            }
            glyphs.push_back(
                {index, marginLeft + static_cast<double>(column) * advance, top + baseline});
            clusters.push_back({static_cast<int>(k), 1});
            text.append(character);
        }
        return true;
    }

    // The glyphs with their text, so that the PDF's text is the document's (the narrow
    // no-break spaces of the amounts among others).
    void draw(cairo_t* cr) {
        if (glyphs.empty()) return;
        cairo_set_scaled_font(cr, scaled);
        cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                               static_cast<int>(glyphs.size()), clusters.data(),
                               static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
        glyphs.clear();
        clusters.clear();
        text.clear();
    }

  private:
    cairo_scaled_font_t* scaled;
    double advance, baseline;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters; // one a glyph
    std::string text;
    std::unordered_map<std::string, unsigned long> indices;

    // The glyph of a character (its UTF-8 bytes); 0 when the font has none.
    unsigned long glyphOf(std::string_view character) {
        const std::string key(character);
        auto found = indices.find(key);
        if (found != indices.end()) return found->second;
        cairo_glyph_t* g = nullptr;
        int count = 0;
        unsigned long index = 0;
        if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, key.data(), static_cast<int>(key.size()),
                                             &g, &count, nullptr, nullptr,
                                             nullptr) == CAIRO_STATUS_SUCCESS &&
            count == 1)
            index = g[0].index;
        cairo_glyph_free(g);
        indices.emplace(key, index);
        return index;
    }
};

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

bool failed(cairo_status_t status, std::string& why) {
    if (status == CAIRO_STATUS_SUCCESS) return false;
    why = std::string("cairo : ") + cairo_status_to_string(status);
    return true;
}

} // namespace

std::vector<int> pageRowCounts(const PrintDocument& d) {
    std::vector<int> pages;
    const int rows = static_cast<int>(d.rows.size()), closing = closingLines(d);
    for (int placed = 0;;) {
        const int head = pages.empty() ? static_cast<int>(d.opening.size()) : 1; // or "Report"
        const int room = pageLines - head, left = rows - placed;
        if (left + closing <= room) {
            pages.push_back(left);
            return pages;
        }
        int take = std::min(left, room - 1); // "À reporter" below them
        if (left - take < rowsKeptWithTotals) take = left - std::min(left, rowsKeptWithTotals);
        if (take <= 0) { // not for a document within print_protocol's limits
            pages.push_back(left);
            return pages;
        }
        pages.push_back(take);
        placed += take;
    }
}

// ---- The month's picture -----------------------------------------------------------------------
//
// One A4 page (more when the categories do not fit): the header; the month's totals; the
// debits' shares as a pie with its legend; the balance at the end of each of the twelve months
// as a line chart; each category's debits and credits with a bar, the largest first.

namespace {

// A PDF surface drawing into pdf, titled after the document, with its layout; false, with why,
// when cairo fails.
bool startDocument(Drawing& c, const PrintDocument& d, std::string& pdf, std::string& why) {
    pdf.clear();
    c.surface = cairo_pdf_surface_create_for_stream(appendBytes, &pdf, pageWidth, pageHeight);
    c.cr = cairo_create(c.surface);
    if (failed(cairo_status(c.cr), why)) return false;
    const std::string title = printTitle(d);
    cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_CREATOR, "talvor");
    c.layout = pango_cairo_create_layout(c.cr);
    return true;
}

struct Rgb {
    double r, g, b;
};
constexpr Rgb debitColor{0.80, 0.22, 0.20}, creditColor{0.22, 0.60, 0.30}, ink{0, 0, 0},
    trackColor{0.92, 0.92, 0.92}, lineColor{0.15, 0.35, 0.65};
// The pie's slices, the largest first; the last is what the others add up to.
constexpr Rgb sliceColors[] = {{0.80, 0.22, 0.20}, {0.95, 0.55, 0.15}, {0.95, 0.80, 0.25},
                               {0.45, 0.70, 0.30}, {0.25, 0.55, 0.75}, {0.55, 0.40, 0.70}};
constexpr int slices = sizeof sliceColors / sizeof sliceColors[0];
constexpr Rgb othersColor{0.65, 0.65, 0.65};

constexpr double titleTop = 74;                     // "Bilan du mois"
constexpr double totalsTop = 100, totalsPitch = 14; // the month's totals, at the left
constexpr double totalsRight = 290;                 // their values end there
constexpr double pieX = 462, pieY = 168, pieRadius = 68;
constexpr double legendTop = 186, legendPitch = 11.5; // under the totals
constexpr double chartTitleTop = 256;                 // the twelve months' balance
constexpr double chartLeft = 100, chartRight = pageWidth - marginRight - 8;
constexpr double chartTop = 278, chartBottom = 398;
constexpr double barsTitleTop = 428, barsHeadingTop = 446, firstBarTop = 462;
constexpr double nextPageBarsTop = 80; // on the pages after the first
constexpr double barPitch = 13, pageBottom = pageHeight - 36;
constexpr double debitsRight = 300, creditsRight = 372, barLeft = 384;
constexpr double barRight = pageWidth - marginRight;

void setColor(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void fillRectangle(cairo_t* cr, double x, double y, double w, double h, Rgb color) {
    setColor(cr, color);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// The categories' rows a page holds: the first, below the charts; the others, whole.
int barRowsOn(int page) {
    const double top = page == 0 ? firstBarTop : nextPageBarsTop + (firstBarTop - barsHeadingTop);
    return static_cast<int>((pageBottom - top) / barPitch);
}

std::string percent(double part, double whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f %%", whole > 0 ? 100.0 * part / whole : 0.0);
    return text;
}

// A text cut to at most n characters, "…" at its end when cut.
std::string cut(const std::string& text, std::size_t n) {
    if (characters(text) <= n) return text;
    std::string out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size() && kept < n - 1; ++kept) {
        std::size_t k = 1;
        while (i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80)
            ++k;
        out.append(text, i, k);
        i += k;
    }
    return out + "…";
}

void drawPie(Drawing& c, const Fonts& f, const PrintDocument& d) {
    double debits = 0;
    for (const PrintCategory& k : d.categories)
        debits += k.debits;
    // The largest debits each a slice, the rest together.
    std::vector<std::pair<std::string, double>> parts;
    std::vector<const PrintCategory*> byDebits;
    for (const PrintCategory& k : d.categories)
        if (k.debits > 0) byDebits.push_back(&k);
    std::stable_sort(
        byDebits.begin(), byDebits.end(),
        [](const PrintCategory* a, const PrintCategory* b) { return a->debits > b->debits; });
    double others = 0;
    for (std::size_t i = 0; i < byDebits.size(); ++i) {
        if (static_cast<int>(i) < slices - 1 ||
            (static_cast<int>(i) == slices - 1 && byDebits.size() == slices))
            parts.emplace_back(byDebits[i]->name, byDebits[i]->debits);
        else others += byDebits[i]->debits;
    }
    if (others > 0) parts.emplace_back("Autres", others);
    c.show(f.headerBold, marginLeft, legendTop - 16, "Répartition des débits");
    cairo_new_path(c.cr);
    if (debits <= 0) {
        cairo_set_line_width(c.cr, 0.8);
        setColor(c.cr, othersColor);
        cairo_arc(c.cr, pieX, pieY, pieRadius, 0, 2 * std::numbers::pi);
        cairo_stroke(c.cr);
        setColor(c.cr, ink);
        c.show(f.header, marginLeft, legendTop, "Aucun débit ce mois");
        return;
    }
    double angle = -std::numbers::pi / 2;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool rest = others > 0 && i + 1 == parts.size();
        const Rgb color = rest ? othersColor : sliceColors[i % slices];
        const double sweep = 2 * std::numbers::pi * parts[i].second / debits;
        setColor(c.cr, color);
        cairo_move_to(c.cr, pieX, pieY);
        cairo_arc(c.cr, pieX, pieY, pieRadius, angle, angle + sweep);
        cairo_close_path(c.cr);
        cairo_fill(c.cr);
        angle += sweep;
        const double y = legendTop + legendPitch * static_cast<double>(i);
        fillRectangle(c.cr, marginLeft, y + 2, 7, 7, color);
        setColor(c.cr, ink);
        c.show(f.header, marginLeft + 12, y, cut(parts[i].first, 38));
        c.show(f.header, totalsRight, y, percent(parts[i].second, debits), true);
    }
    // White edges between the slices.
    cairo_set_source_rgb(c.cr, 1, 1, 1);
    cairo_set_line_width(c.cr, 1);
    angle = -std::numbers::pi / 2;
    for (const auto& part : parts) {
        cairo_move_to(c.cr, pieX, pieY);
        cairo_line_to(c.cr, pieX + pieRadius * std::cos(angle), pieY + pieRadius * std::sin(angle));
        cairo_stroke(c.cr);
        angle += 2 * std::numbers::pi * part.second / debits;
    }
}

// A text centred on x.
void centred(Drawing& c, const PangoFontDescription* f, double x, double y,
             const std::string& text) {
    pango_layout_set_font_description(c.layout, f);
    pango_layout_set_text(c.layout, text.data(), static_cast<int>(text.size()));
    int w = 0, h = 0;
    pango_layout_get_size(c.layout, &w, &h);
    c.show(f, x - w / double(PANGO_SCALE) / 2, y, text);
}

void drawBalanceChart(Drawing& c, const Fonts& f, const PrintDocument& d) {
    setColor(c.cr, ink);
    c.show(f.headerBold, marginLeft, chartTitleTop, "Solde à la fin de chaque mois");
    double low = 0, high = 0;
    for (const PrintMonthBalance& b : d.monthBalances)
        low = std::min(low, b.value), high = std::max(high, b.value);
    if (high - low < 1) high = low + 1;
    const double span = high - low;
    auto yOf = [&](double v) { return chartBottom - (v - low) / span * (chartBottom - chartTop); };
    const std::size_t n = d.monthBalances.size();
    auto xOf = [&](std::size_t i) {
        return chartLeft +
               (chartRight - chartLeft) * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
    };
    // The frame, the zero line, the highest and lowest values at the left.
    cairo_set_line_width(c.cr, 0.4);
    cairo_set_source_rgb(c.cr, 0.6, 0.6, 0.6);
    cairo_rectangle(c.cr, chartLeft, chartTop, chartRight - chartLeft, chartBottom - chartTop);
    cairo_stroke(c.cr);
    if (low < 0 && high > 0) {
        cairo_move_to(c.cr, chartLeft, yOf(0));
        cairo_line_to(c.cr, chartRight, yOf(0));
        cairo_stroke(c.cr);
    }
    setColor(c.cr, ink);
    auto axisValue = [&](double v, double y) {
        char text[48];
        std::snprintf(text, sizeof text, "%.0f", v);
        c.show(f.header, chartLeft - 6, y - 5, text, true);
    };
    axisValue(high, chartTop);
    axisValue(low, chartBottom);
    if (low < 0 && high > 0) axisValue(0, yOf(0));
    // The line, a dot on each month, its name below.
    setColor(c.cr, lineColor);
    cairo_set_line_width(c.cr, 1.4);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = xOf(i), y = yOf(d.monthBalances[i].value);
        if (i == 0) cairo_move_to(c.cr, x, y);
        else cairo_line_to(c.cr, x, y);
    }
    cairo_stroke(c.cr);
    for (std::size_t i = 0; i < n; ++i) {
        setColor(c.cr, d.monthBalances[i].value < 0 ? debitColor : lineColor);
        cairo_new_path(c.cr); // no line from where the last text ended
        cairo_arc(c.cr, xOf(i), yOf(d.monthBalances[i].value), 2.2, 0, 2 * std::numbers::pi);
        cairo_fill(c.cr);
        // "avr. 2025": the month under its dot, the year under it at the first month and in
        // January.
        setColor(c.cr, ink);
        const std::string& name = d.monthBalances[i].month;
        const std::size_t space = name.rfind(' ');
        const std::string month = name.substr(0, space);
        centred(c, f.header, xOf(i), chartBottom + 4, month);
        if (space != std::string::npos && (i == 0 || month == "janv."))
            centred(c, f.header, xOf(i), chartBottom + 14, name.substr(space + 1));
    }
    // The month's own balance, beside its dot.
    const PrintMonthBalance& last = d.monthBalances.back();
    c.show(f.header, xOf(n - 1) - 4, yOf(last.value) - 14, last.text, true);
}

void drawCategoryRow(Drawing& c, const Fonts& f, const PrintCategory& k, double top,
                     double largest) {
    setColor(c.cr, ink);
    c.show(f.header, marginLeft, top, cut(k.name, 40));
    if (k.debits > 0) c.show(f.header, debitsRight, top, k.debitsText, true);
    if (k.credits > 0) c.show(f.header, creditsRight, top, k.creditsText, true);
    const double width = barRight - barLeft, y = top + 2.5, h = 7;
    fillRectangle(c.cr, barLeft, y, width, h, trackColor);
    const double debitWidth = largest > 0 ? width * k.debits / largest : 0;
    const double creditWidth = largest > 0 ? width * k.credits / largest : 0;
    if (debitWidth > 0) fillRectangle(c.cr, barLeft, y, std::max(debitWidth, 0.8), h, debitColor);
    if (creditWidth > 0)
        fillRectangle(c.cr, barLeft + debitWidth, y, std::max(creditWidth, 0.8), h, creditColor);
}

void drawCategoryHeadings(Drawing& c, const Fonts& f, double top) {
    setColor(c.cr, ink);
    c.show(f.headerBold, marginLeft, top, "Catégorie");
    c.show(f.headerBold, debitsRight, top, "Débits", true);
    c.show(f.headerBold, creditsRight, top, "Crédits", true);
    fillRectangle(c.cr, barLeft, top + 4, 7, 7, debitColor);
    c.show(f.header, barLeft + 10, top + 1, "débits");
    fillRectangle(c.cr, barLeft + 52, top + 4, 7, 7, creditColor);
    c.show(f.header, barLeft + 62, top + 1, "crédits");
    c.rule(top + 14, pageWidth - marginLeft - marginRight, 0.6, 0.0);
}

bool renderMonthPicture(const PrintDocument& d, std::string& pdf, std::string& why) {
    Drawing c;
    if (!startDocument(c, d, pdf, why)) return false;
    Fonts f;
    f.header = font(headerFamily, 8.5, false);
    f.headerBold = font(headerFamily, 9.5, true);
    f.table = font(headerFamily, 14, true); // the title
    f.tableBold = font(headerFamily, 11, true);

    double largest = 0;
    for (const PrintCategory& k : d.categories)
        largest = std::max(largest, k.debits + k.credits);
    int pages = 1;
    for (int rows = static_cast<int>(d.categories.size()) - barRowsOn(0); rows > 0;
         rows -= barRowsOn(pages++)) {}
    std::size_t next = 0;
    for (int page = 0; page < pages; ++page) {
        setColor(c.cr, ink);
        c.show(f.tableBold, marginLeft, marginTop, d.account);
        c.show(f.header, barRight, marginTop + 2,
               "Imprimé le " + d.date + "    Page " + std::to_string(page + 1) + "/" +
                   std::to_string(pages),
               true);
        c.show(f.header, marginLeft, marginTop + 16,
               d.period.empty() ? d.range : d.range + " — " + d.period);
        c.show(f.header, barRight, marginTop + 16, "Montants en " + d.currency, true);
        double top = nextPageBarsTop;
        if (page == 0) {
            c.show(f.table, marginLeft, titleTop - 8, "Bilan du mois : " + d.range);
            for (std::size_t i = 0; i < d.totals.size(); ++i) {
                const double y = totalsTop + totalsPitch * static_cast<double>(i);
                c.show(f.header, marginLeft, y, d.totals[i].first);
                c.show(f.headerBold, totalsRight, y, d.totals[i].second, true);
            }
            drawPie(c, f, d);
            drawBalanceChart(c, f, d);
            setColor(c.cr, ink);
            c.show(f.headerBold, marginLeft, barsTitleTop, "Débits et crédits par catégorie");
            top = barsHeadingTop;
        }
        drawCategoryHeadings(c, f, top);
        top += firstBarTop - barsHeadingTop;
        if (d.categories.empty() && page == 0)
            c.show(f.header, marginLeft, top, "Aucune opération ce mois");
        for (int row = 0; row < barRowsOn(page) && next < d.categories.size(); ++row, ++next) {
            drawCategoryRow(c, f, d.categories[next], top, largest);
            top += barPitch;
        }
        cairo_show_page(c.cr);
    }
    cairo_surface_finish(c.surface);
    return !failed(cairo_surface_status(c.surface), why);
}

} // namespace

bool renderPdf(const PrintDocument& d, std::string& pdf, std::string& why) {
    if (d.monthPicture) return renderMonthPicture(d, pdf, why);
    Drawing c;
    if (!startDocument(c, d, pdf, why)) return false;
    // Metrics as the font gives them, not rounded to a screen's pixels: the monospaced grid
    // of the rows and pango's own lines then agree.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(c.layout), options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(pango_layout_get_context(c.layout), FALSE);
    pango_layout_context_changed(c.layout);

    // The table's font as large as fits the page's width, up to largestTableSize: the
    // advance of a character at 1 point, measured at 100. At that size, the label column
    // takes the width left.
    Table table(d);
    Fonts fonts;
    {
        PangoFontDescription* probe = font(tableFamily, 100, false);
        pango_layout_set_font_description(c.layout, probe);
        pango_layout_set_text(c.layout, "0000000000", -1);
        pango_font_description_free(probe);
    }
    int probeWidth = 0, probeHeight = 0;
    pango_layout_get_size(c.layout, &probeWidth, &probeHeight);
    const double unitAdvance = probeWidth / double(PANGO_SCALE) / 1000.0;
    const double size = std::min(
        largestTableSize, usableWidth / (unitAdvance * static_cast<double>(table.lineCharacters)));
    const double advance = unitAdvance * size;
    table.widen(static_cast<std::size_t>(usableWidth / advance));
    const double tableWidth = advance * static_cast<double>(table.lineCharacters);
    const double tableRight = marginLeft + tableWidth;
    fonts.table = font(tableFamily, size, false);
    fonts.tableBold = font(tableFamily, size, true);
    fonts.header = font(headerFamily, 9, false);
    fonts.headerBold = font(headerFamily, 11, true);

    pango_layout_set_font_description(c.layout, fonts.table);
    pango_layout_set_text(c.layout, "0", 1);
    const double baseline = pango_layout_get_baseline(c.layout) / double(PANGO_SCALE);
    c.tableFont = pango_context_load_font(pango_layout_get_context(c.layout), fonts.table);
    c.tableBoldFont = pango_context_load_font(pango_layout_get_context(c.layout), fonts.tableBold);
    if (c.tableFont == nullptr || c.tableBoldFont == nullptr) {
        why = "aucune police pour le tableau (fonts-dejavu-core)";
        return false;
    }
    GlyphGrid grid(c.tableFont, advance, baseline), boldGrid(c.tableBoldFont, advance, baseline);

    const std::string headings = table.line(d.headings);
    const std::string rangeLine = d.period.empty() ? d.range : d.range + " — " + d.period;
    const std::string currencyLine = "Montants en " + d.currency;
    const std::vector<int> pageRows = pageRowCounts(d);
    const int pages = static_cast<int>(pageRows.size());
    cairo_set_source_rgb(c.cr, 0, 0, 0);
    int next = 0; // the first row of the page
    for (int page = 0; page < pages; ++page) {
        c.show(fonts.headerBold, marginLeft, marginTop, d.account);
        c.show(fonts.header, tableRight, marginTop + 2,
               "Imprimé le " + d.date + "    Page " + std::to_string(page + 1) + "/" +
                   std::to_string(pages),
               true);
        c.show(fonts.header, marginLeft, marginTop + 16, rangeLine);
        c.show(fonts.header, tableRight, marginTop + 16, currencyLine, true);
        // The table's lines go on the monospaced grid of their font, or through pango when it
        // lacks one of their characters.
        auto draw = [&](GlyphGrid& on, const PangoFontDescription* f, double top,
                        const std::string& line) {
            if (!on.add(line, top)) c.show(f, marginLeft, top, line);
        };
        draw(boldGrid, fonts.tableBold, headingTop, headings);
        c.rule(firstRowTop - 2.5, tableWidth, 0.6, 0.0);

        // The lines of the page, one after the other from the top of the table.
        double top = firstRowTop;
        auto boldLine = [&](const PrintCells& cells) {
            draw(boldGrid, fonts.tableBold, top, table.line(cells));
            top += rowPitch;
        };
        if (page == 0)
            for (const PrintRow& line : d.opening)
                boldLine(line.cells);
        else
            boldLine(carryLine(carriedIn, d.rows[static_cast<std::size_t>(next - 1)].cells.back()));
        const int first = next, last = next + pageRows[static_cast<std::size_t>(page)];
        for (int i = first; i < last; ++i) {
            const PrintRow& row = d.rows[static_cast<std::size_t>(i)];
            if (row.newMonth && i > first) c.rule(top - 0.5, tableWidth, 0.3, 0.45);
            draw(grid, fonts.table, top, table.line(row.cells));
            top += rowPitch;
        }
        next = last;
        if (page < pages - 1) {
            boldLine(
                carryLine(carriedOut, d.rows[static_cast<std::size_t>(last - 1)].cells.back()));
        } else {
            top += 4;
            c.rule(top - 1.5, tableWidth, 0.6, 0.0);
            for (const PrintRow& line : d.closing)
                boldLine(line.cells);
            top += rowPitch;
            for (const auto& [name, value] : d.totals) {
                draw(grid, fonts.table, top, table.totalLine(name, value));
                top += rowPitch;
            }
        }
        grid.draw(c.cr);
        boldGrid.draw(c.cr);
        cairo_show_page(c.cr);
    }
    cairo_surface_finish(c.surface);
    return !failed(cairo_surface_status(c.surface), why);
}
