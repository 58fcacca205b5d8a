#include "print/pdf_renderer.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo.h>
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

// The code points of a UTF-8 text (a document's text is well-formed: readPrintDocument).
std::u32string codePoints(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (std::size_t k = 1; k <= static_cast<std::size_t>(extra) && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += c;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Every glyph the register prints takes one cell of the monospaced table.
std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The rows of the totals block: the rule and one line for each total.
int totalsRows(const PrintDocument& d) { return 1 + static_cast<int>(d.totals.size()); }

// The table's columns, in characters: each as wide as its widest cell or heading.
struct Table {
    std::array<std::size_t, printColumns> width{};
    std::size_t lineCharacters = 0;

    explicit Table(const PrintDocument& d) {
        for (std::size_t c = 0; c < printColumns; ++c)
            width[c] = characters(d.headings[c]);
        for (const PrintRow& row : d.rows)
            for (std::size_t c = 0; c < printColumns; ++c)
                width[c] = std::max(width[c], characters(row.cells[c]));
        for (std::size_t w : width)
            lineCharacters += w;
        lineCharacters += columnGap * (printColumns - 1);
        for (const auto& [name, value] : d.totals)
            lineCharacters =
                std::max(lineCharacters, characters(name) + columnGap + characters(value));
    }

    static void pad(std::string& line, std::size_t n) { line.append(n, ' '); }

    // The cells padded into their columns: texts to the left, amounts to the right.
    std::string line(const std::array<std::string, printColumns>& cells) const {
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
    PangoFont* tableFont = nullptr;
    ~Drawing() {
        if (tableFont) g_object_unref(tableFont);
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
        std::u32string text = codePoints(line);
        std::size_t before = glyphs.size();
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (text[k] == U' ') continue;
            unsigned long index = glyphOf(text[k]);
            if (index == 0) {
                glyphs.resize(before);
                return false;
            }
            glyphs.push_back(
                {index, marginLeft + static_cast<double>(k) * advance, top + baseline});
        }
        return true;
    }

    void draw(cairo_t* cr) {
        if (glyphs.empty()) return;
        cairo_set_scaled_font(cr, scaled);
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        glyphs.clear();
    }

  private:
    cairo_scaled_font_t* scaled;
    double advance, baseline;
    std::vector<cairo_glyph_t> glyphs;
    std::unordered_map<char32_t, unsigned long> indices;

    unsigned long glyphOf(char32_t c) {
        auto found = indices.find(c);
        if (found != indices.end()) return found->second;
        char utf8[5];
        int n = 0;
        if (c < 0x80) utf8[n++] = static_cast<char>(c);
        else if (c < 0x800) {
            utf8[n++] = static_cast<char>(0xC0 | (c >> 6));
            utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8[n++] = static_cast<char>(0xE0 | (c >> 12));
            utf8[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8[n++] = static_cast<char>(0xF0 | (c >> 18));
            utf8[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        cairo_glyph_t* g = nullptr;
        int count = 0;
        unsigned long index = 0;
        if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8, n, &g, &count, nullptr, nullptr,
                                             nullptr) == CAIRO_STATUS_SUCCESS &&
            count == 1)
            index = g[0].index;
        cairo_glyph_free(g);
        indices.emplace(c, index);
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

int pageCount(const PrintDocument& document) {
    int rows = static_cast<int>(document.rows.size());
    int pages = rows == 0 ? 1 : (rows + pageRows - 1) / pageRows;
    int onLast = rows - (pages - 1) * pageRows;
    if (onLast + totalsRows(document) > pageRows) ++pages;
    return pages;
}

bool renderPdf(const PrintDocument& d, std::string& pdf, std::string& why) {
    pdf.clear();
    Drawing c;
    c.surface = cairo_pdf_surface_create_for_stream(appendBytes, &pdf, pageWidth, pageHeight);
    c.cr = cairo_create(c.surface);
    if (failed(cairo_status(c.cr), why)) return false;
    const std::string title = printJobName(d);
    cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_CREATOR, "talvor");
    c.layout = pango_cairo_create_layout(c.cr);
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
    // advance of a character at 1 point, measured at 100.
    const Table table(d);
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
    const double tableWidth = advance * static_cast<double>(table.lineCharacters);
    fonts.table = font(tableFamily, size, false);
    fonts.tableBold = font(tableFamily, size, true);
    fonts.header = font(headerFamily, 9, false);
    fonts.headerBold = font(headerFamily, 11, true);

    pango_layout_set_font_description(c.layout, fonts.table);
    pango_layout_set_text(c.layout, "0", 1);
    const double baseline = pango_layout_get_baseline(c.layout) / double(PANGO_SCALE);
    c.tableFont = pango_context_load_font(pango_layout_get_context(c.layout), fonts.table);
    if (c.tableFont == nullptr) {
        why = "aucune police pour le tableau (fonts-dejavu-core)";
        return false;
    }
    GlyphGrid grid(c.tableFont, advance, baseline);

    const std::string headings = table.line(d.headings);
    const std::string rangeLine = d.range + " — montants en " + d.currency;
    const int pages = pageCount(d);
    const int rows = static_cast<int>(d.rows.size());
    cairo_set_source_rgb(c.cr, 0, 0, 0);
    for (int page = 0; page < pages; ++page) {
        c.show(fonts.headerBold, marginLeft, marginTop, d.account);
        c.show(fonts.header, pageWidth - marginRight, marginTop + 2,
               "Imprimé le " + d.date + "    Page " + std::to_string(page + 1) + "/" +
                   std::to_string(pages),
               true);
        c.show(fonts.header, marginLeft, marginTop + 16, rangeLine);
        c.show(fonts.tableBold, marginLeft, headingTop, headings);
        c.rule(firstRowTop - 2.5, tableWidth, 0.6, 0.0);

        int first = page * pageRows, last = std::min(rows, first + pageRows);
        for (int i = first; i < last; ++i) {
            double top = firstRowTop + (i - first) * rowPitch;
            const PrintRow& row = d.rows[static_cast<std::size_t>(i)];
            if (row.newMonth && i > first) c.rule(top - 0.5, tableWidth, 0.3, 0.45);
            std::string line = table.line(row.cells);
            if (!grid.add(line, top)) c.show(fonts.table, marginLeft, top, line);
        }
        grid.draw(c.cr);
        if (page == pages - 1) {
            double top = firstRowTop + std::max(0, last - first) * rowPitch + 4;
            c.rule(top - 1.5, tableWidth, 0.6, 0.0);
            for (const auto& [name, value] : d.totals) {
                c.show(fonts.table, marginLeft, top, table.totalLine(name, value));
                top += rowPitch;
            }
        }
        cairo_show_page(c.cr);
    }
    cairo_surface_finish(c.surface);
    return !failed(cairo_surface_status(c.surface), why);
}
