// The companion file's readers on any bytes: the import's reading of its record, and the
// register's owners of the sections. What is read is written back and read again the same, and
// a record added to a new version of the file is read after those that were there.
#include "core/companion.h"
#include "core/companion_sections.h"
#include "core/import_record.h"
#include "import/import_history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static void fail(const char* what) {
    std::fprintf(stderr, "companion: %s\n", what);
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The register's owners over each section of the text, as loadCompanion gives them.
    std::string_view rest = std::string_view(text).substr(companionPreamble(text).size());
    int line = 0;
    CompanionSection section;
    while (nextCompanionSection(rest, line, section)) {
        for (int i = 0; i < companionSectionOwnerCount; ++i) {
            const CompanionSectionOwner* owner = companionSectionOwners[i];
            if (section.name != owner->name) continue;
            char why[160];
            owner->load(section.body, section.firstLine, why, sizeof why);
            owner->clear();
        }
    }

    // The import's reading of the record, as the register hands its unsaved records over.
    const ImportRecord record = readImportRecord("", text);
    if (!record.usable()) return 0;
    if (!text.empty() && companionVersionOf(text) != companionVersion)
        fail("a text of another version read");

    // Each line's record written back and read again: the same values.
    for (const RecordedLine& r : record.lines) {
        Operation op{};
        op.day = static_cast<std::uint8_t>(r.day);
        op.month = static_cast<std::uint8_t>(r.month);
        op.year = static_cast<std::int16_t>(r.year);
        op.amount = r.francs;
        std::snprintf(op.label, sizeof op.label, "%s", r.label.c_str());
        char buffer[8192];
        CompanionWriter w = companionWriter(buffer, sizeof buffer);
        writeLineRecord(w, r.account, r.line, op, r.category);
        std::string_view written = writtenText(w);
        if (written.empty() || written.back() != '\n') fail("a record not written");
        written.remove_suffix(1);
        LineRecordFields f;
        char why[160];
        if (!readLineRecord(written, f, why, sizeof why)) fail(why);
        // A field's line breaks are written as spaces.
        auto asWritten = [](std::string field) {
            for (char& c : field)
                c = c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
            return field;
        };
        if (f.account != asWritten(r.account) || f.line != asWritten(r.line) ||
            f.category != asWritten(r.category) || !recordNames(f, op))
            fail("a record read back otherwise");
    }

    // A new version of the file with one more line: read after the others.
    const std::string added = "k\tF:fuzz\t2024-02-29\t-16.398925\tCaf\xC3\xA9\t\n";
    const CompanionEdit edit{importedLinesSection, added, true};
    std::vector<WriteBuffer> parts(static_cast<std::size_t>(companionPartsNeeded(2048, 1)) + 16);
    const int n = companionParts(text, defaultCompanionPreamble(), &edit, 1, parts.data(),
                                 static_cast<int>(parts.size()));
    if (n <= 0 || text.empty()) return 0; // more sections than the room made, or no text
    std::string again;
    for (int i = 0; i < n; ++i)
        again.append(static_cast<const char*>(parts[static_cast<std::size_t>(i)].data),
                     parts[static_cast<std::size_t>(i)].size);
    const ImportRecord reread = readImportRecord("", again);
    if (!reread.usable()) fail("the new version cannot be read");
    if (reread.lines.size() != record.lines.size() + 1 || reread.lines.back().line != "F:fuzz")
        fail("the line added is not read after the others");
    if (reread.statements.size() != record.statements.size() ||
        reread.columns.size() != record.columns.size())
        fail("a section changed that was not edited");
    return 0;
}
