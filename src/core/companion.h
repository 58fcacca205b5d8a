// The companion file: what goes beyond the account's 44-byte records, in a text file beside it
// (talvor.dat → talvor.annexe), so that it travels with the account. Plain UTF-8, a version line
// first, then sections: a line "[nom]" opens one, each of its lines is one record, its fields
// separated by tabs; blank lines and lines starting with "#" are comments. A section this
// program does not know, and the comments, are kept as they are.
//
// The account never depends on it: a missing companion is an empty one, a damaged one is said
// so and kept aside, and the register works on. The two files are never written at once, so
// each section is made so that a crash between their writes loses nothing and doubles nothing:
// a record that names an operation counts only while the account holds that operation.
//
// Here: the format (reading records and fields, writing them), the file's name, and writing a
// new version of the file from the one on disk and the sections that change (both the register
// and the other programs do so). core/companion_file holds the register's own copy of it.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <string_view>

// The first line, and the version this program writes and reads. A file of a later version is
// read by nobody here and never written over.
inline constexpr std::string_view companionFirstLine = "talvor-annexe 1\n";
inline constexpr int companionVersion = 1;
// A file longer than this is not read (nor written over).
inline constexpr std::size_t maxCompanionBytes = 16u << 20;

// The companion's name beside an account file (the file its path leads to): its name without
// ".dat", + ".annexe". False when it does not fit.
bool companionPathFor(const char* accountFile, char* out, std::size_t size);

// ---- Reading ----------------------------------------------------------------------------------

// The version a text's first line gives ("talvor-annexe N"), 0 when it is no companion.
int companionVersionOf(std::string_view text);

struct CompanionSection {
    std::string_view heading; // the "[name]" line as the file has it, its line end included
    std::string_view name;    // between the brackets
    std::string_view body;    // every line after the "[name]" line, up to the next section's
    int firstLine;            // 1-based line of the file where body starts
};
// The text before the first section (the version line and comments after it).
std::string_view companionPreamble(std::string_view text);
// The next section of text, from rest (rest starts at the text's preamble's end the first time:
// see companionPreamble); false when there is none. rest and line move past it.
bool nextCompanionSection(std::string_view& rest, int& line, CompanionSection& section);
// The section of that name, false when the text has none.
bool findCompanionSection(std::string_view text, std::string_view name, CompanionSection& section);

// The next record of a section's body: a line that is neither blank nor a comment, without its
// line end; line gets its 1-based number in the file. False when there is none left.
bool nextCompanionRecord(std::string_view& body, int& line, std::string_view& record);
// The tab-separated fields of a record into fields (at most max); returns how many the record
// has (more than max when it has more).
int splitCompanionFields(std::string_view record, std::string_view* fields, int max);

// Reads a section's records one by one with read (index from 0), at most max of them; count
// gets how many were read. False when one cannot be read or there are more than max, with why
// (CP437) naming the line: "ligne 12 : montant illisible".
using CompanionRecordReader = bool (*)(std::string_view record, int index, char* why,
                                       std::size_t size);
bool readCompanionRecords(std::string_view body, int firstLine, int max, CompanionRecordReader read,
                          int& count, char* why, std::size_t size);

// Fields as this program writes them.
// A date as 2026-12-31; false when it is not one (a calendar date from 1900 to 2999).
bool readCompanionDate(std::string_view field, int& day, int& month, int& year);
// An amount of francs as written by writeCompanionFrancs: the shortest text that reads back as
// the same double ("-295.18065", "12"); false when it is not a finite number.
bool readCompanionFrancs(std::string_view field, double& francs);
// A whole number, false when the field is not one (digits, a "-" before them).
bool readCompanionInteger(std::string_view field, long long& value);
// A label as UTF-8 turned into its CP437 bytes (the register's own letters; the others as their
// nearest, "?" for the rest), terminated, within size; false when it does not fit.
bool readCompanionLabel(std::string_view field, char* out, std::size_t size);

// A label of an operation's size (at most 26 characters, into 29 bytes); empty or not as the
// record allows. False when it does not fit.
bool readOperationLabelField(std::string_view field, char* out /* 29 bytes */, bool mayBeEmpty);
// The index of field among names, -1 when it is none of them.
int companionNameIndex(std::string_view field, const char* const* names, int count);
// Writes what into why and returns false: a record's reason for being refused.
bool refuseCompanionRecord(char* why, std::size_t size, const char* what);

// ---- Writing ----------------------------------------------------------------------------------

// Records written into a buffer of their owner's, field by field: tabs between fields, a line
// end after each record; a field's tabs and line ends become spaces. overflowed says that the
// buffer was too small (what it holds is then not to be written).
struct CompanionWriter {
    char* out;
    std::size_t size;
    std::size_t used;
    bool overflowed;
    bool fieldStarted; // a field was written on this record's line
    // Where a full buffer's bytes go on (then the buffer is empty again); null: nowhere, the
    // buffer holds all there is. False when they could not.
    bool (*flush)(CompanionWriter& w);
};
inline CompanionWriter companionWriter(char* buffer, std::size_t size) {
    return {buffer, size, 0, false, false, nullptr};
}
void writeTextField(CompanionWriter& w, std::string_view utf8);
void writeLabelField(CompanionWriter& w, const char* cp437); // a label's CP437 text, as UTF-8
void writeDateField(CompanionWriter& w, int day, int month, int year);
void writeFrancsField(CompanionWriter& w, double francs);
void writeIntegerField(CompanionWriter& w, long long value);
void endCompanionRecord(CompanionWriter& w);
// A whole line as it is (a comment, "# ..."), its line end added.
void writeCompanionLine(CompanionWriter& w, std::string_view line);
inline std::string_view writtenText(const CompanionWriter& w) {
    return {w.out, w.overflowed ? 0 : w.used};
}

// What changes in a section when the file is written again: its whole body, or records added
// after the body it has. The bytes are the caller's until the write is over.
struct CompanionEdit {
    std::string_view name;
    std::string_view body;
    bool append; // after the section's body on disk (the section is made if the file lacks it)
};

// The parts of a new version of the companion, from the text the file holds now (empty for a
// new file: preamble is then the one given) with the edits: the version line first (parts[0],
// the header the safe save writes last), the preamble, then every section in the file's order
// with its edit, then the sections the file lacks. At most maxParts; -1 when they do not fit.
int companionParts(std::string_view current, std::string_view newPreamble,
                   const CompanionEdit* edits, int editCount, WriteBuffer* parts, int maxParts);
// The parts a companion edit list needs at most, for a file of sectionCount sections: the
// version, the preamble and its line end; each section's heading, body and blank line, and the
// line end the file's last line may lack; each edit's section made anew (its blank line, "[",
// name, "]", body and line end) and its records appended.
constexpr int companionPartsNeeded(int sectionCount, int editCount) {
    return 3 + 4 * sectionCount + 7 * editCount;
}

// The module that owns a section of the companion: reads it when the file is loaded, and gives
// what is to be written when it changed.
struct CompanionSectionOwner {
    const char* name; // the section's name, "echeances"
    // No records: before a load, and for a companion that has none of this section.
    void (*clear)();
    // Reads the section's body (its first line is firstLine of the file); false when a record
    // cannot be read, with why in CP437 (naming the line).
    bool (*load)(std::string_view body, int firstLine, char* why, std::size_t whySize);
    // Whether there is something to write: a change not written yet.
    bool (*changed)();
    // What to write, its bytes the owner's until written() or the next call, or written with
    // the writer given (edit.body then left empty: the bytes written are the body); false when
    // nothing is to be written (or it cannot be made). whole asks for the whole section as the
    // register has it, changed or not (the file on disk no longer holds it); an owner that only
    // adds records gives those it adds.
    bool (*edit)(CompanionWriter& writer, CompanionEdit& edit, bool whole);
    // The file now holds what edit gave.
    void (*written)();
};
// A header of the same size as the version line that no reader takes for a companion: it stands
// over the file's own while it is written in place.
inline constexpr char companionGuard[] = "talvor-annexe?\n\n";
static_assert(sizeof companionGuard - 1 == companionFirstLine.size());

// The preamble of a new companion: what it is, where it is documented.
std::string_view defaultCompanionPreamble();
