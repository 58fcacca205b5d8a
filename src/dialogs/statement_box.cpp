#include "dialogs/statement_box.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/companion.h"
#include "core/companion_file.h"
#include "core/import_record.h"
#include "core/keyboard.h"
#include "core/statement_review.h"
#include "dialogs/columns_box.h"
#include "dialogs/statement_review.h"
#include "platform/child_process.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "screen/money.h"
#include "screen/register_view.h"
#include "screen/status_message.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

StatementFile statementFiles[maxStatementFiles];
int statementFileCount;
StatementFolders statementFolders;

void resetStatementBox() {
    std::memset(statementFiles, 0, sizeof statementFiles);
    statementFileCount = 0;
    std::memset(&statementFolders, 0, sizeof statementFolders);
}

// ---- The box ----------------------------------------------------------------------------------

// On the first 25 rows, and within 24: rows 3 to 21 and the shadow on 22.
static constexpr int boxColumn = 7, boxWidth = 68, boxTop = 3, boxBottom = 21;
static constexpr int textColumn = 9, textWidth = 64;
static constexpr int firstListRow = 7, listRows = 10;
static constexpr int firstMessageRow = 18, messageRows = 3;
static constexpr int nameWidth = 38; // a file's name in the list, before its date and size

struct BoxState {
    bool accounts;    // the accounts of one file are listed, not the files
    int file;         // the file they are of
    int accountCount; // and they
    ReviewAccount accountList[maxReviewAccounts];
    int bar, top;      // the selected entry, and the first shown
    char message[401]; // the import's refusal, CP437; "" when none
    int messageLines;  // the rows it takes, beyond messageRows over the list's last ones
    // Per file: done before (the companion's history of statements), and when.
    bool done[maxStatementFiles];
    StatementDone doneOn[maxStatementFiles];
};

static int entryCount(const BoxState& box) {
    return box.accounts ? box.accountCount : statementFileCount;
}
// The list's rows, those a long message takes aside.
static int listRowsShown(const BoxState& box) {
    const int taken = box.messageLines > messageRows ? box.messageLines - messageRows : 0;
    return listRows - taken;
}

// A name as the box shows it in columns cells: the file's bytes (UTF-8) as CP437, what is not
// UTF-8 as '?'; a longer name gives up its middle ("releve_compte_0...janvier (1).ofx"), so that
// its end, where names of one bank differ (a date, a browser's " (1)"), and its extension stay.
static void shownName(const StatementFile& file, int columns, char* out, std::size_t size) {
    char name[2 * statementNameBytes];
    statementFileShown(file, statementFolders, name, sizeof name);
    char text[sizeof name];
    textFromUtf8(name, std::strlen(name), text, sizeof text);
    const int length = static_cast<int>(std::strlen(text));
    if (length <= columns || columns < 8) {
        std::snprintf(out, size, "%.*s", columns, text);
        return;
    }
    const int tail = (columns - 3 + 1) / 2, head = columns - 3 - tail;
    std::snprintf(out, size, "%.*s...%s", head, text, text + length - tail);
}

static void writeBoxRow(int row, const char* text, int fg, int bg) {
    writeBoxText(boxColumn, row, textWidth, text, fg, bg, pc::white, pc::magenta);
}

// "12 345 o", "532 Ko", "3.4 Mo": a size in eight columns.
static void sizeText(std::int64_t bytes, char* out, std::size_t size) {
    if (bytes < 1000) std::snprintf(out, size, "%6lld o", static_cast<long long>(bytes));
    else if (bytes < 1000 * 1024)
        std::snprintf(out, size, "%5lld Ko", static_cast<long long>((bytes + 1023) / 1024));
    else std::snprintf(out, size, "%5.1f Mo", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

static void entryText(const BoxState& box, int k, char* out, std::size_t size) {
    if (!box.accounts) {
        const StatementFile& f = statementFiles[k];
        char name[80], bytes[32], when[40];
        shownName(f, nameWidth, name, sizeof name);
        sizeText(f.size, bytes, sizeof bytes);
        // A statement done: √ and the day it was, in place of when the file was changed.
        if (box.done[k]) {
            const StatementDone& d = box.doneOn[k];
            std::snprintf(when, sizeof when, "%s %02d/%02d/%02d", "√ fait"_cp, d.day % 100,
                          d.month % 100, d.year % 100);
        } else {
            const LocalTime t = localTimeOf(f.modifiedSeconds);
            std::snprintf(when, sizeof when, "%02d/%02d/%04d %02d:%02d", t.day % 100, t.month % 100,
                          t.year % 10000, t.hour % 100, t.minute % 100);
        }
        std::snprintf(out, size, "%-*s %-16s %8s", nameWidth, name, when, bytes);
        return;
    }
    const ReviewAccount& a = box.accountList[k];
    char balance[24] = "";
    if (a.hasBalance) {
        char cell[16];
        moneyCell(static_cast<double>(a.balanceCents) / 100.0, 12, true, cell);
        std::snprintf(balance, sizeof balance, "solde %s", cell);
    }
    std::snprintf(out, size, "%-20.20s %-9.9s %4d ligne(s) %s", a.name,
                  a.type[0] ? a.type
                  : a.card  ? "carte"
                            : "",
                  a.lines, balance);
}

static void drawEntries(const BoxState& box) {
    const int rows = listRowsShown(box);
    for (int i = 0; i < rows; ++i) {
        const int k = box.top + i;
        char text[160] = "";
        if (k < entryCount(box)) entryText(box, k, text, sizeof text);
        const bool onBar = k == box.bar && k < entryCount(box);
        writeBoxRow(firstListRow + i, text, pc::white, onBar ? pc::red : pc::magenta);
    }
    // Where the list stands, as the help shows more above or below.
    writeColored(textColumn + textWidth, firstListRow, pc::yellow, pc::magenta,
                 box.top > 0 ? "%s" : " ", "↑"_cp);
    writeColored(textColumn + textWidth, firstListRow + rows - 1, pc::yellow, pc::magenta,
                 box.top + rows < entryCount(box) ? "%s" : " ", "↓"_cp);
    setCursor(textColumn, firstListRow + (box.bar - box.top));
}

// "  /home/jean/Téléchargements": a folder where the list looked, its start given up when long.
static void folderLine(const char* folder, char* out, std::size_t size) {
    char text[statementPathBytes], fitted[statementPathBytes];
    textFromUtf8(folder, std::strlen(folder), text, sizeof text);
    std::snprintf(out, size, "  %s", fitPath(text, textWidth - 2, fitted, sizeof fitted));
}

// The rows of a message cut at spaces (a word longer than a row at the row's end), at most
// maxRows of textWidth; returns how many it takes.
static constexpr int maxMessageRows = messageRows + listRows - 2;
static int messageLayout(const char* text, char (*lines)[textWidth + 1], int maxRows) {
    const char* p = text;
    int row = 0;
    for (; row < maxRows && *p; ++row) {
        std::size_t n = std::strlen(p);
        if (n > static_cast<std::size_t>(textWidth)) {
            n = static_cast<std::size_t>(textWidth);
            while (n > 0 && p[n] != ' ')
                --n;
            if (n == 0) n = static_cast<std::size_t>(textWidth);
        }
        if (lines) std::snprintf(lines[row], sizeof lines[row], "%.*s", static_cast<int>(n), p);
        p += n;
        while (*p == ' ')
            ++p;
    }
    return row;
}

// The import's refusal, its words whole: on the message rows, and over the list's last rows
// when it is longer.
static void setMessage(BoxState& box, const char* text) {
    std::snprintf(box.message, sizeof box.message, "%s", text);
    box.messageLines = messageLayout(box.message, nullptr, maxMessageRows);
    const int shown = listRowsShown(box);
    if (box.bar >= box.top + shown) box.top = box.bar - shown + 1;
}

static void clearMessage(BoxState& box) {
    box.message[0] = '\0';
    box.messageLines = 0;
}

// The message rows: the import's refusal; else where the list looked.
static void drawMessage(const BoxState& box) {
    char lines[maxMessageRows][textWidth + 1] = {};
    if (box.message[0] != '\0') {
        const int n = messageLayout(box.message, lines, maxMessageRows);
        const int rows = n > messageRows ? n : messageRows;
        for (int row = 0; row < rows; ++row)
            writeBoxRow(firstMessageRow + messageRows - rows + row, lines[row], pc::yellow,
                        pc::magenta);
        return;
    }
    if (box.accounts) {
        std::snprintf(lines[0], sizeof lines[0], "%s",
                      "Le relevé tient plusieurs comptes : "
                      "Entrée ouvre celui choisi,"_cp);
        std::snprintf(lines[1], sizeof lines[1], "%s", "Echap revient aux relevés.");
    } else {
        std::snprintf(lines[0], sizeof lines[0], "%s",
                      statementFileCount == 0 ? "Aucun relevé (.ofx, .qfx, .qif, .csv) dans :"_cp
                                              : "Les relevés (.ofx, .qfx, .qif, .csv) de :"_cp);
        folderLine(statementFolders.account, lines[1], sizeof lines[1]);
        if (statementFolders.downloads[0] != '\0')
            folderLine(statementFolders.downloads, lines[2], sizeof lines[2]);
    }
    for (int row = 0; row < messageRows; ++row)
        writeBoxRow(firstMessageRow + row, lines[row], pc::white, pc::magenta);
}

static void drawBox(const BoxState& box) {
    drawBoxFace(boxColumn, boxTop, boxBottom, boxWidth, pc::white, pc::magenta,
                box.accounts
                    ? "  ═════════════════  COMPTES DU RELEVÉ  ═════════════════  "_cp
                    : "  ═══════════════════  RELEVÉS BANCAIRES  ═══════════════════  "_cp);
    char heading[textWidth + 1];
    if (box.accounts) {
        shownName(statementFiles[box.file], textWidth, heading, sizeof heading);
    } else {
        std::snprintf(heading, sizeof heading, "%-*s %-16s %8s", nameWidth, "Fichier",
                      "Modifié le"_cp, "Taille");
    }
    writeBoxRow(boxTop + 3, heading, pc::yellow, pc::magenta);
    drawBoxShadow(pc::brown, boxColumn + boxWidth, boxTop + 1, boxBottom, boxColumn + 2,
                  boxBottom + 1, boxWidth);
    drawEntries(box);
    drawMessage(box);
    setCursor(textColumn, firstListRow + (box.bar - box.top));
}

// ---- Choosing -----------------------------------------------------------------------------

// Moves the bar for a key of the list; false for any other key.
static bool moveInList(BoxState& box, int key) {
    const int n = entryCount(box);
    const int rows = listRowsShown(box);
    int bar = box.bar;
    switch (key) {
    case keyUp: bar = bar > 0 ? bar - 1 : 0; break;
    case keyDown: bar = bar + 1 < n ? bar + 1 : bar; break;
    case keyPageUp: bar = bar > rows ? bar - rows : 0; break;
    case keyPageDown: bar = bar + rows < n ? bar + rows : (n > 0 ? n - 1 : 0); break;
    case keyHome: bar = 0; break;
    case keyEnd: bar = n > 0 ? n - 1 : 0; break;
    default: return false;
    }
    box.bar = bar;
    if (box.bar < box.top) box.top = box.bar;
    if (box.bar >= box.top + rows) box.top = box.bar - rows + 1;
    drawEntries(box);
    return true;
}

// Which files are statements done before: those of a size the history holds, by the hash of
// their bytes.
static void markStatementsDone(BoxState& box) {
    for (int k = 0; k < statementFileCount; ++k) {
        box.done[k] = false;
        if (!statementOfSizeDone(statementFiles[k].size)) continue;
        char path[statementPathBytes + statementNameBytes];
        statementFilePath(statementFiles[k], statementFolders, path, sizeof path);
        MappedFile file;
        if (mapRegularFile(path, 64u << 20, file) != ReadStatus::ok) continue;
        box.done[k] = findStatementDone(static_cast<std::int64_t>(file.length),
                                        file.identity.contentHash, box.doneOn[k]);
        unmapFile(file);
    }
}

// The import's message, the statement's path in it as the list names the file.
static void setImportMessage(BoxState& box, int file, const char* message) {
    char utf8[statementPathBytes + statementNameBytes], path[sizeof utf8], name[sizeof utf8];
    statementFilePath(statementFiles[file], statementFolders, utf8, sizeof utf8);
    textFromUtf8(utf8, std::strlen(utf8), path, sizeof path);
    statementFileShown(statementFiles[file], statementFolders, utf8, sizeof utf8);
    textFromUtf8(utf8, std::strlen(utf8), name, sizeof name);
    const std::size_t n = std::strlen(path);
    char text[sizeof box.message];
    if (std::strncmp(message, path, n) == 0)
        std::snprintf(text, sizeof text, "%.*s%s", static_cast<int>(sizeof text / 2), name,
                      message + n);
    else std::snprintf(text, sizeof text, "%s", message);
    setMessage(box, text);
}

// talvor-import on the file (and the account of it, 0 for none chosen; the columns of a CSV
// the user named, "" for none), handed the account as it is in memory (its live records, no
// copy) and what the register added to its companion and has not saved; its answer read into
// review as it comes. False with the message to show when there is no plan, list of accounts
// nor columns to name.
static bool askImport(BoxState& box, int file, int place, const char* columns = "") {
    unsigned char header[accountHeaderBytes];
    // The account's image, then the records not saved as a companion's text.
    const std::string_view pendingLines = pendingRecords(importedLinesSection);
    const std::string_view pendingDone = pendingRecords(statementsDoneSection);
    const std::string_view pendingColumns = pendingRecords(csvColumnsSection);
    WriteBuffer parts[accountImageParts + 7];
    accountImageInParts(header, parts);
    WriteBuffer* after = parts + accountImageParts;
    const std::string_view texts[] = {
        companionFirstLine, importedLinesHeading, pendingLines,  statementsDoneHeading,
        pendingDone,        csvColumnsHeading,    pendingColumns};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        after[i] = {texts[i].data(), texts[i].size()};
    char path[statementPathBytes + statementNameBytes];
    statementFilePath(statementFiles[file], statementFolders, path, sizeof path);
    StatementReviewRequest request{path, place, parts, static_cast<int>(std::size(parts))};
    request.companionPath = companionFile.path;
    request.columns = columns;
    char why[200], text[sizeof box.message];
    forgetReviewAnswer();
    if (!console->reviewStatement(request, takeReviewAnswer, why, sizeof why)) {
        forgetReviewAnswer(); // what came of it before it failed
        char reason[200];
        textFromUtf8(why, std::strlen(why), reason, sizeof reason);
        std::snprintf(text, sizeof text, "%s%s", "Revue impossible : "_cp, reason);
        setMessage(box, text);
        return false;
    }
    if (!endReviewAnswer(why, sizeof why)) {
        std::snprintf(text, sizeof text, "%s%s", "Revue impossible : "_cp, why);
        setMessage(box, text);
        return false;
    }
    if (review.answer == ReviewAnswer::refusal) {
        setImportMessage(box, file, review.refusal);
        return false;
    }
    return true;
}

// A CSV whose columns the import cannot find: the user names them, the import reads the file
// so, and the choice is remembered for files of that header. False (the box shown again) when
// the user gave up or the file cannot be read so, with the message.
static bool nameColumns(BoxState& box, int file, int place) {
    char columns[160], header[reviewRecordTextBytes];
    const std::string_view given = reviewText(review.header);
    const std::size_t headerLength = given.size();
    if (headerLength > 0) std::memcpy(header, given.data(), headerLength);
    char shown[statementPathBytes + statementNameBytes];
    statementFileShown(statementFiles[file], statementFolders, shown, sizeof shown);
    if (!nameStatementColumns(shown, columns, sizeof columns)) return false;
    if (!askImport(box, file, place, columns)) return false;
    if (review.answer != ReviewAnswer::plan || headerLength == 0) return true;
    CompanionWriter w = pendingRecordWriter(csvColumnsSection);
    writeColumnsRecord(w, {header, headerLength}, columns);
    keepPendingRecords(csvColumnsSection, w); // a choice not kept is asked again next time
    return true;
}

static void placeBar(BoxState& box, int bar) {
    const int rows = listRowsShown(box);
    box.bar = bar;
    box.top = bar >= rows ? bar - rows + 1 : 0;
}

// Enter: the plan's review, or the accounts of the file to choose from. True when the review
// ran (the box is then closed).
static bool open(BoxState& box) {
    if (entryCount(box) == 0) return false;
    const int file = box.accounts ? box.file : box.bar;
    const int place = box.accounts ? box.accountList[box.bar].place : 0;
    clearMessage(box);
    bool answered = askImport(box, file, place);
    if (answered && review.answer == ReviewAnswer::columns) {
        answered = nameColumns(box, file, place);
        redrawRegister(); // the columns box closed over it
        drawSelectionAsPlain();
    }
    if (answered) {
        if (review.answer == ReviewAnswer::plan) {
            runStatementReview();
            return true;
        }
        // A file of several accounts: the user chooses, the one the import would take first.
        box.accounts = true;
        box.file = file;
        box.accountCount = review.accountCount;
        std::memcpy(box.accountList, review.accounts, sizeof box.accountList);
        placeBar(box, 0);
        for (int k = 0; k < box.accountCount; ++k)
            if (box.accountList[k].preferred) placeBar(box, k);
    }
    drawBox(box);
    return false;
}

void openStatement() {
    statementFileCount = listStatementFiles(accountPath[0] ? accountPath : "talvor.dat",
                                            statementFiles, maxStatementFiles, statementFolders);
    BoxState box{};
    markStatementsDone(box);
    drawSelectionAsPlain();
    drawBox(box);
    for (;;) {
        const int key = readKeyOrResize();
        if (key == keyResize) { // the register at the new height, the box over it again
            redrawRegister();
            drawSelectionAsPlain();
            drawBox(box);
            continue;
        }
        if (moveInList(box, key)) continue;
        if (key == keyEnter) {
            if (open(box)) return; // the review drew the register again as it closed
        } else if (key == keyEscape) {
            if (!box.accounts) break;
            box.accounts = false; // back to the files, on the one whose accounts were listed
            clearMessage(box);
            placeBar(box, box.file);
            drawBox(box);
        }
    }
    redrawRegister();
}
