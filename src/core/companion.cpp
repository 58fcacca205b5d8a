/*
 * Reads and writes the text file kept beside an account: a version line, a preamble, then "[name]"
 * sections whose records are lines of tab-separated fields. Reading goes from the whole text to
 * sections, to records, to fields, through views into the caller's text, so that text must outlive
 * them. Writing goes field by field through a CompanionWriter, whose fieldStarted flag decides
 * where tabs go, so each record has to be closed by endCompanionRecord. A new version of the file
 * is a list of parts pointing at the old bytes and at the edits, which keeps untouched sections,
 * comments and blank lines as they were.
 */
#include "core/companion.h"

#include "platform/cp437.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---- The file's name --------------------------------------------------------------------------

bool companionPathFor(const char* accountFile, char* out, std::size_t size) {
    std::size_t length = std::strlen(accountFile);
    const char* slash = std::strrchr(accountFile, '/');
    const std::size_t nameStart =
        slash != nullptr ? static_cast<std::size_t>(slash - accountFile) + 1 : 0;
    // The extension goes only when a name is left before it: "a/compte.dat" gives
    // "a/compte.annexe", but "a/.dat" gives "a/.dat.annexe". The length counts from the last
    // slash, so the folder's name plays no part.
    if (length - nameStart > 4 && std::strcmp(accountFile + length - 4, ".dat") == 0) length -= 4;
    int n = std::snprintf(out, size, "%.*s.annexe", static_cast<int>(length), accountFile);
    // snprintf returns the length it wanted, so a path cut to fit size is reported as false rather
    // than used.
    return n > 0 && static_cast<std::size_t>(n) < size;
}

// ---- Lines ------------------------------------------------------------------------------------

namespace {

// The first line of text (with its line end) and the rest.
std::string_view takeLine(std::string_view& text) {
    // The line and what is left of text are together the same bytes as before, which lets callers
    // measure lines by the sizes of the views. A last line without '\n' is returned whole, and an
    // empty text gives an empty line, so loops test the text and not the line.
    std::size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    return line;
}

// A line without its line end (and the carriage return of a file edited elsewhere).
std::string_view bare(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// "[name]": the name; false for any other line.
bool sectionLine(std::string_view line, std::string_view& name) {
    std::string_view t = trimmed(bare(line));
    // Three characters are the shortest heading, "[a]". "[ ]" passes this test but its name is
    // empty once trimmed, so it is no section either.
    if (t.size() < 3 || t.front() != '[' || t.back() != ']') return false;
    name = trimmed(t.substr(1, t.size() - 2));
    return !name.empty();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A record that began so would read as a comment or a section: its first field is written
// after a backslash, which the reading takes away (backslashes before the "#" or "[" count
// with it, so that any first field reads back as written).
bool startsAsCommentOrSection(std::string_view field) {
    while (!field.empty() && field.front() == '\\')
        field.remove_prefix(1);
    std::string_view t = trimmed(field);
    return !t.empty() && (t.front() == '#' || t.front() == '[');
}

} // namespace

// Gives 0 when the first line is not a version line or its number is outside 1 to 1000000, a bound
// that also keeps the cast to int exact. The text is taken by value, so the caller's view does not
// move.
int companionVersionOf(std::string_view text) {
    std::string_view first = bare(takeLine(text));
    constexpr std::string_view word = "talvor-annexe ";
    if (first.substr(0, word.size()) != word) return 0;
    long long version = 0;
    if (!readCompanionInteger(trimmed(first.substr(word.size())), version) || version < 1 ||
        version > 1000000)
        return 0;
    return static_cast<int>(version);
}

// The bytes before the first section line, or the whole text when it has none. Companion parts and
// section searches both cut the text at this point.
std::string_view companionPreamble(std::string_view text) {
    std::string_view rest = text, name;
    std::size_t used = 0;
    while (!rest.empty()) {
        std::string_view before = rest;
        std::string_view line = takeLine(rest);
        if (sectionLine(line, name)) return text.substr(0, used);
        used += before.size() - rest.size();
    }
    return text;
}

// Moves rest past one section and line to the number of the last line consumed. Lines before the
// first heading are skipped but still counted. False when no heading is left; section is then not
// written.
bool nextCompanionSection(std::string_view& rest, int& line, CompanionSection& section) {
    std::string_view name, heading;
    // Up to the next section line (a text that does not start with one: its preamble).
    while (!rest.empty()) {
        heading = takeLine(rest);
        ++line;
        if (sectionLine(heading, name)) break;
        name = {};
    }
    if (name.empty()) return false;
    section.heading = heading;
    section.name = name;
    section.firstLine = line + 1;
    std::string_view body = rest, probe;
    std::size_t length = 0;
    while (!rest.empty()) {
        std::string_view before = rest;
        std::string_view l = takeLine(rest);
        if (sectionLine(l, probe)) {
            // The next heading is put back, and not counted in line, so that the following call
            // starts on it.
            rest = before;
            break;
        }
        ++line;
        length += before.size() - rest.size();
    }
    section.body = body.substr(0, length);
    return true;
}

// The first section of a name is the one found; later ones of the same name are ignored, as
// companionParts also assumes when it applies edits.
bool findCompanionSection(std::string_view text, std::string_view name, CompanionSection& section) {
    std::string_view preamble = companionPreamble(text);
    std::string_view rest = text.substr(preamble.size());
    int line = 0;
    // The preamble's lines are counted first so that section.firstLine is a line number of the
    // whole file, fit for an error message.
    for (char c : preamble)
        line += c == '\n';
    while (nextCompanionSection(rest, line, section))
        if (section.name == name) return true;
    return false;
}

bool nextCompanionRecord(std::string_view& body, int& line, std::string_view& record) {
    while (!body.empty()) {
        std::string_view l = bare(takeLine(body));
        ++line;
        std::string_view t = trimmed(l);
        if (t.empty() || t.front() == '#') continue;
        // The untrimmed line is returned: a tab at either end marks an empty field there, and
        // trimming it would shift or lose fields.
        record = l;
        return true;
    }
    return false;
}

// Returns how many fields the record has, even above max, so a caller can tell a record with too
// many; only the first max are stored. An empty record counts as one empty field.
int splitCompanionFields(std::string_view record, std::string_view* fields, int max) {
    int count = 0;
    while (true) {
        std::size_t tab = record.find('\t');
        std::string_view field = record.substr(0, tab);
        // One backslash is removed, and only where the writer would have added it: "\#a" reads as
        // "#a", "\\#a" as "\#a", while "\a" stays as it is.
        if (count == 0 && !field.empty() && field.front() == '\\' &&
            startsAsCommentOrSection(field))
            field.remove_prefix(1); // written so that the record reads as one (writeTextField)
        if (count < max) fields[count] = field;
        ++count;
        if (tab == std::string_view::npos) return count;
        record.remove_prefix(tab + 1);
    }
}

bool readCompanionRecords(std::string_view body, int firstLine, int max, CompanionRecordReader read,
                          int& count, char* why, std::size_t size) {
    // On failure count keeps the number of records accepted before the bad one. The reader is
    // given that count as the record's index.
    count = 0;
    std::string_view record;
    // nextCompanionRecord adds one before it returns a line, so counting starts one below the
    // first.
    int line = firstLine - 1;
    while (nextCompanionRecord(body, line, record)) {
        char reason[128];
        // The limit is tested only once a further record is found, so exactly max records are
        // accepted. Otherwise a reader that returns false must have filled reason, which is
        // printed as it stands.
        if (count == max) std::snprintf(reason, sizeof reason, "plus de %d enregistrements", max);
        else if (read(record, count, reason, sizeof reason)) {
            ++count;
            continue;
        }
        std::snprintf(why, size, "ligne %d : %s", line, reason);
        return false;
    }
    return true;
}

// ---- Fields -----------------------------------------------------------------------------------

bool readCompanionInteger(std::string_view field, long long& value) {
    if (field.empty()) return false;
    const char* end = field.data() + field.size();
    auto [p, error] = std::from_chars(field.data(), end, value);
    // The number must take up the whole field: "12a", "+5" and " 5" are refused, and so is a value
    // too large for long long. After false, value may still have been changed, as "12a" leaves 12
    // in it.
    return error == std::errc{} && p == end;
}

// Accepts only YYYY-MM-DD with real calendar days from 1900 to 2999: 2024-02-29 passes, 2023-02-29
// does not. The three outputs are written before the range checks, so they mean nothing after
// false.
bool readCompanionDate(std::string_view field, int& day, int& month, int& year) {
    if (field.size() != 10 || field[4] != '-' || field[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!isDigit(field[i])) return false;
    auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i)
            v = v * 10 + (field[i] - '0');
        return v;
    };
    year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (year < 1900 || year > 2999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int lengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= (month == 2 ? (leap ? 29 : 28) : lengths[month - 1]);
}

bool readCompanionFrancs(std::string_view field, double& francs) {
    if (field.empty()) return false;
    const char* end = field.data() + field.size();
    auto [p, error] = std::from_chars(field.data(), end, francs, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which would spoil any sum they entered, hence the
    // isfinite test. The decimal mark is a point whatever the locale.
    return error == std::errc{} && p == end && std::isfinite(francs);
}

bool readCompanionLabel(std::string_view field, char* out, std::size_t size) {
    std::size_t used = 0, i = 0;
    while (i < field.size()) {
        char32_t c = cp437::decodeUtf8(field.data(), field.size(), i);
        char letters[2];
        int n = c == 0xFFFFFFFF ? 0 : cp437::fold(c, letters);
        // An unreadable byte sequence or a character with no equivalent becomes '?', so the label
        // keeps a mark in its place instead of being refused.
        if (n == 0) letters[0] = '?', n = 1;
        // One character may fold to two letters, so room is checked for all of them plus the
        // terminator. After false, out may hold an unterminated beginning.
        if (used + static_cast<std::size_t>(n) + 1 > size) return false;
        for (int k = 0; k < n; ++k)
            out[used++] = letters[k];
    }
    // Reached with size 0 only for an empty field, as the loop refuses any other; there is no room
    // even for the terminator.
    if (size == 0) return false;
    out[used] = '\0';
    return true;
}

bool readOperationLabelField(std::string_view field, char* out, bool mayBeEmpty) {
    // The text is read into a larger buffer first and measured after folding, since the limit of
    // 26 applies to CP437 characters and not to UTF-8 bytes. out needs 29 bytes and is left alone
    // on failure.
    char label[4 * 29];
    if (!readCompanionLabel(field, label, sizeof label) || (label[0] == '\0' && !mayBeEmpty) ||
        std::strlen(label) > 26)
        return false;
    std::snprintf(out, 29, "%s", label);
    return true;
}

int companionNameIndex(std::string_view field, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (field == names[i]) return i;
    return -1;
}

// Returns false in all cases, so a record reader can fill its reason and refuse in one return
// statement.
bool refuseCompanionRecord(char* why, std::size_t size, const char* what) {
    std::snprintf(why, size, "%s", what);
    return false;
}

// ---- Writing ----------------------------------------------------------------------------------

namespace {

void put(CompanionWriter& w, std::string_view bytes) {
    if (bytes.empty()) return; // an empty text may have no bytes at all
    // Fills the buffer to its last byte, then flushes, as often as the bytes need. flush must free
    // room before it returns true, or this loop would not end. Once overflowed is set it stays set
    // and later writes add nothing, so a caller can test it once at the end.
    while (!w.overflowed && bytes.size() > w.size - w.used) {
        // What fits, then the buffer goes on where it can.
        const std::size_t n = w.size - w.used;
        std::memcpy(w.out + w.used, bytes.data(), n);
        w.used += n, bytes.remove_prefix(n);
        if (w.flush == nullptr || !w.flush(w)) w.overflowed = true;
    }
    if (w.overflowed) return;
    std::memcpy(w.out + w.used, bytes.data(), bytes.size());
    w.used += bytes.size();
}

// The tab goes before each field but the first, so a record has no trailing tab unless its last
// field is empty.
void separate(CompanionWriter& w) {
    if (w.fieldStarted) put(w, "\t");
    w.fieldStarted = true;
}

} // namespace

void writeTextField(CompanionWriter& w, std::string_view utf8) {
    // Taken before separate, which sets fieldStarted: only a record's first field can make the
    // line look like a comment or a heading.
    const bool first = !w.fieldStarted;
    separate(w);
    if (first && startsAsCommentOrSection(utf8)) put(w, "\\");
    // A field never spans two fields or two records.
    std::size_t start = 0;
    // The index runs one past the last byte so that the final stretch is written too. Each tab or
    // line end becomes a space: "a\tb" is written "a b". An empty text writes nothing, yet counts
    // as a field.
    for (std::size_t i = 0; i <= utf8.size(); ++i) {
        if (i < utf8.size() && utf8[i] != '\t' && utf8[i] != '\n' && utf8[i] != '\r') continue;
        put(w, utf8.substr(start, i - start));
        if (i < utf8.size()) put(w, " ");
        start = i + 1;
    }
}

void writeLabelField(CompanionWriter& w, const char* cp437) {
    // The longest text a record holds is a rule's pattern: 63 characters and its terminator.
    char utf8[4 * 64];
    std::size_t length = 0;
    while (length < 63 && cp437[length] != '\0')
        ++length;
    std::size_t n = cp437::textToUtf8(cp437, length, utf8);
    writeTextField(w, {utf8, n});
}

void writeDateField(CompanionWriter& w, int day, int month, int year) {
    char text[16];
    // The remainders bound the width of each number so that the text fits its 16 bytes whatever
    // the ints hold; they do not check the date.
    int n =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
    writeTextField(w, {text, static_cast<std::size_t>(n)});
}

void writeFrancsField(CompanionWriter& w, double francs) {
    char text[40];
    // This form of to_chars gives the shortest text that reads back as the same double, so amounts
    // survive any number of readings and writings unchanged: 0.1 is written "0.1".
    auto [p, error] = std::to_chars(text, text + sizeof text, francs);
    writeTextField(w, error == std::errc{}
                          ? std::string_view(text, static_cast<std::size_t>(p - text))
                          : std::string_view("0"));
}

void writeIntegerField(CompanionWriter& w, long long value) {
    char text[24];
    // The longest 64-bit value takes 20 characters with its sign, so 24 bytes are enough and the
    // conversion cannot fail.
    auto [p, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;
    writeTextField(w, {text, static_cast<std::size_t>(p - text)});
}

// Clearing fieldStarted is what makes the next field the first of a new record: no tab before it,
// and a backslash if it needs one.
void endCompanionRecord(CompanionWriter& w) {
    put(w, "\n");
    w.fieldStarted = false;
}

// The line goes out as given, with no backslash and no tab replaced, so this is the way to write a
// comment or a heading.
void writeCompanionLine(CompanionWriter& w, std::string_view line) {
    put(w, line);
    put(w, "\n");
    w.fieldStarted = false;
}

// ---- A new version of the file ----------------------------------------------------------------

namespace {

// The parts hold pointers and sizes, not copies, so the bytes added must stay valid until the
// parts are written.
struct PartList {
    WriteBuffer* parts;
    int max;
    int count;
    bool overflowed;
};

// Empty pieces take no place in the array. When it is full the piece is dropped and overflowed
// set, which makes companionParts return -1 instead of a list with a hole.
void add(PartList& list, std::string_view bytes) {
    if (bytes.empty()) return;
    if (list.count == list.max) {
        list.overflowed = true;
        return;
    }
    list.parts[list.count++] = {bytes.data(), bytes.size()};
}

// A body's records and comments, and the blank lines that end it (between it and the next
// section): records added go between the two.
void splitTrailingBlank(std::string_view body, std::string_view& content, std::string_view& blank) {
    std::size_t end = 0, at = 0;
    std::string_view rest = body;
    while (!rest.empty()) {
        std::string_view l = takeLine(rest);
        at += l.size();
        // Comments are not blank, so they stay in the content. "a\n\n# b\n\n" splits into "a\n\n#
        // b\n" and a last "\n".
        if (!trimmed(bare(l)).empty()) end = at;
    }
    content = body.substr(0, end);
    blank = body.substr(end);
}

// The body of a section with the edits that name it: a new body in place of its records, then
// the records added, then the blank lines that ended it on disk.
void addBody(PartList& list, std::string_view name, std::string_view onDisk,
             const CompanionEdit* edits, int editCount) {
    std::string_view content, blank;
    splitTrailingBlank(onDisk, content, blank);
    // If several edits replace the same section, the last one wins; those that append are all
    // added, in the order of edits. With "a\n\n" on disk and "b\n" appended, the result is
    // "a\nb\n\n".
    for (int i = 0; i < editCount; ++i)
        if (edits[i].name == name && !edits[i].append) content = edits[i].body;
    add(list, content);
    // Without this line end, a file whose last record was not ended would have the first added
    // record joined to it.
    if (!content.empty() && content.back() != '\n') add(list, "\n");
    for (int i = 0; i < editCount; ++i)
        if (edits[i].name == name && edits[i].append) add(list, edits[i].body);
    add(list, blank);
}

} // namespace

int companionParts(std::string_view current, std::string_view newPreamble,
                   const CompanionEdit* edits, int editCount, WriteBuffer* parts, int maxParts) {
    // Returns the number of parts, or -1 when they do not fit in maxParts. They point into
    // current, newPreamble, the edits and string literals, so the first three must outlive the
    // writing.
    PartList list{parts, maxParts, 0, false};
    if (maxParts < 1) return -1;
    parts[list.count++] = {companionFirstLine.data(), companionFirstLine.size()};
    std::string_view preamble = companionPreamble(current);
    std::string_view afterVersion = preamble;
    // newPreamble serves only a file that is empty or does not exist yet; an existing one keeps
    // its own comments.
    if (current.empty()) afterVersion = newPreamble;
    else takeLine(afterVersion); // the version line is parts[0]
    add(list, afterVersion);
    if (!afterVersion.empty() && afterVersion.back() != '\n') add(list, "\n");

    std::string_view rest = current.substr(preamble.size());
    int line = 0;
    CompanionSection section;
    // The sections of the file, in its order; a second section of a name is kept as it is (the
    // first is the one that counts).
    constexpr int tracked = 64;
    std::string_view seen[tracked];
    int seenCount = 0;
    while (nextCompanionSection(rest, line, section)) {
        add(list, section.heading);
        if (section.heading.back() != '\n') add(list, "\n");
        bool again = false;
        for (int i = 0; i < seenCount; ++i)
            again = again || seen[i] == section.name;
        if (!again && seenCount < tracked) seen[seenCount++] = section.name;
        // A repeated section gets no edits, or appended records would be written twice.
        if (again) add(list, section.body);
        else addBody(list, section.name, section.body, edits, editCount);
    }
    // The sections the file lacks.
    for (int i = 0; i < editCount; ++i) {
        bool done = false;
        // addBody gathers every edit of a name at once, so a name met earlier in edits already has
        // its new section and must not get a second.
        for (int k = 0; k < i; ++k)
            done = done || edits[k].name == edits[i].name;
        CompanionSection found;
        if (done || findCompanionSection(current, edits[i].name, found)) continue;
        // A blank line sets the new section apart, except right after the version line.
        if (list.count > 1) add(list, "\n");
        add(list, "[");
        add(list, edits[i].name);
        add(list, "]\n");
        addBody(list, edits[i].name, {}, edits, editCount);
    }
    return list.overflowed ? -1 : list.count;
}

// The version line is not part of this text, as companionParts writes it first in any case.
std::string_view defaultCompanionPreamble() {
    return "# Annexe du compte : ce que le fichier du compte ne peut pas tenir (relevés importés,\n"
           "# opérations prévues, catégories). Une section par « [nom] », un enregistrement par\n"
           "# ligne, champs séparés par des tabulations ; les lignes qui commencent par # sont\n"
           "# des commentaires. Voir talvor-annexe(5).\n";
}
