#include "dialogs/statement_box.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/statement_review.h"
#include "dialogs/statement_review.h"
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
};

static int entryCount(const BoxState& box) {
    return box.accounts ? box.accountCount : statementFileCount;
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
    writeColored(boxColumn, row, pc::white, pc::magenta, "  ");
    writeColored(textColumn, row, fg, bg, "%-*.*s", textWidth, textWidth, text);
    writeColored(textColumn + textWidth, row, pc::white, pc::magenta, "  ");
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
        char name[80], bytes[32];
        shownName(f, nameWidth, name, sizeof name);
        const LocalTime t = localTimeOf(f.modifiedSeconds);
        sizeText(f.size, bytes, sizeof bytes);
        std::snprintf(out, size, "%-*s %02d/%02d/%04d %02d:%02d %8s", nameWidth, name, t.day % 100,
                      t.month % 100, t.year % 10000, t.hour % 100, t.minute % 100, bytes);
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
    for (int i = 0; i < listRows; ++i) {
        const int k = box.top + i;
        char text[160] = "";
        if (k < entryCount(box)) entryText(box, k, text, sizeof text);
        const bool onBar = k == box.bar && k < entryCount(box);
        writeBoxRow(firstListRow + i, text, pc::white, onBar ? pc::red : pc::magenta);
    }
    // Where the list stands, as the help shows more above or below.
    writeColored(textColumn + textWidth, firstListRow, pc::yellow, pc::magenta,
                 box.top > 0 ? "%s" : " ", "↑"_cp);
    writeColored(textColumn + textWidth, firstListRow + listRows - 1, pc::yellow, pc::magenta,
                 box.top + listRows < entryCount(box) ? "%s" : " ", "↓"_cp);
    setCursor(textColumn, firstListRow + (box.bar - box.top));
}

// "  /home/jean/Téléchargements": a folder where the list looked, its start given up when long.
static void folderLine(const char* folder, char* out, std::size_t size) {
    char text[statementPathBytes], fitted[statementPathBytes];
    textFromUtf8(folder, std::strlen(folder), text, sizeof text);
    std::snprintf(out, size, "  %s", fitPath(text, textWidth - 2, fitted, sizeof fitted));
}

// The message rows: the import's refusal, cut into rows at spaces; else where the list looked.
static void drawMessage(const BoxState& box) {
    char lines[messageRows][textWidth + 1] = {};
    if (box.message[0] != '\0') {
        const char* p = box.message;
        for (int row = 0; row < messageRows && *p; ++row) {
            std::size_t n = std::strlen(p);
            if (n > static_cast<std::size_t>(textWidth)) {
                n = static_cast<std::size_t>(textWidth);
                while (n > textWidth / 2 && p[n] != ' ')
                    --n;
            }
            std::snprintf(lines[row], sizeof lines[row], "%.*s", static_cast<int>(n), p);
            p += n;
            while (*p == ' ')
                ++p;
        }
        for (int row = 0; row < messageRows; ++row)
            writeBoxRow(firstMessageRow + row, lines[row], pc::yellow, pc::magenta);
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
    setColors(pc::white, pc::magenta);
    for (int row = boxTop; row <= boxBottom; ++row)
        writeAt(boxColumn, row, "%*s", boxWidth, "");
    const char* title = box.accounts
                            ? "  ═════════════════  COMPTES DU RELEVÉ  ═════════════════  "_cp
                            : "  ═══════════════════  RELEVÉS BANCAIRES  ═══════════════════  "_cp;
    writeAt(boxColumn + (boxWidth - static_cast<int>(std::strlen(title))) / 2, boxTop + 1, "%s",
            title);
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
    drawMessage(box);
    drawEntries(box);
}

// ---- Choosing -----------------------------------------------------------------------------

// Moves the bar for a key of the list; false for any other key.
static bool moveInList(BoxState& box, int key) {
    const int n = entryCount(box);
    int bar = box.bar;
    switch (key) {
    case keyUp: bar = bar > 0 ? bar - 1 : 0; break;
    case keyDown: bar = bar + 1 < n ? bar + 1 : bar; break;
    case keyPageUp: bar = bar > listRows ? bar - listRows : 0; break;
    case keyPageDown: bar = bar + listRows < n ? bar + listRows : (n > 0 ? n - 1 : 0); break;
    case keyHome: bar = 0; break;
    case keyEnd: bar = n > 0 ? n - 1 : 0; break;
    default: return false;
    }
    box.bar = bar;
    if (box.bar < box.top) box.top = box.bar;
    if (box.bar >= box.top + listRows) box.top = box.bar - listRows + 1;
    drawEntries(box);
    return true;
}

// talvor-import on the file (and the account of it, 0 for none chosen), handed the account as
// it is in memory (its live records, no copy); its answer read into review as it comes. False
// with the message to show when there is no plan nor list of accounts.
static bool askImport(BoxState& box, int file, int place) {
    unsigned char header[accountHeaderBytes];
    WriteBuffer parts[accountImageParts];
    accountImageInParts(header, parts);
    char path[statementPathBytes + statementNameBytes];
    statementFilePath(statementFiles[file], statementFolders, path, sizeof path);
    StatementReviewRequest request{path, place, parts, accountImageParts};
    char why[200];
    forgetReviewAnswer();
    if (!console->reviewStatement(request, takeReviewAnswer, why, sizeof why)) {
        forgetReviewAnswer(); // what came of it before it failed
        char text[200];
        textFromUtf8(why, std::strlen(why), text, sizeof text);
        std::snprintf(box.message, sizeof box.message, "%s%s", "Revue impossible : "_cp, text);
        return false;
    }
    if (!endReviewAnswer(why, sizeof why)) {
        std::snprintf(box.message, sizeof box.message, "%s%s", "Revue impossible : "_cp, why);
        return false;
    }
    if (review.answer == ReviewAnswer::refusal) {
        std::snprintf(box.message, sizeof box.message, "%s", review.refusal);
        return false;
    }
    return true;
}

static void placeBar(BoxState& box, int bar) {
    box.bar = bar;
    box.top = bar >= listRows ? bar - listRows + 1 : 0;
}

// Enter: the plan's review, or the accounts of the file to choose from. True when the review
// ran (the box is then closed).
static bool open(BoxState& box) {
    if (entryCount(box) == 0) return false;
    const int file = box.accounts ? box.file : box.bar;
    const int place = box.accounts ? box.accountList[box.bar].place : 0;
    box.message[0] = '\0';
    if (askImport(box, file, place)) {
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
            box.message[0] = '\0';
            placeBar(box, box.file);
            drawBox(box);
        }
    }
    redrawRegister();
}
