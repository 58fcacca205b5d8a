#include "dialogs/print_dialog.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

// ---- Printing a range -------------------------------------------------------------------------

static bool printMessageShown; // the register's status line says where a printout went

void resetPrintDialog() { printMessageShown = false; }

void forgetPrintMessage() {
    if (!printMessageShown) return;
    printMessageShown = false;
    drawStatusLine();
}

static void toPrinter(const char* text, std::size_t length, void*) {
    console->printText(text, length);
}

// The status line's part that says where a printout went: up to the account's count.
static constexpr int messageColumns = 63;

void printRange(const PrintoutRange& range, const char* stemName) {
    char message[messageColumns + 1];
    if (printoutOperations(range) == 0) {
        std::snprintf(message, sizeof message, "%s", "Aucune opération à imprimer"_cp);
    } else {
        // Beside the account file, as it was found.
        const char* name = accountPath[0] != '\0' ? accountPath : "talvor.dat";
        if (std::strncmp(name, "./", 2) == 0) name += 2;
        const char* slash = std::strrchr(name, '/');
        char stem[sizeof accountPath + 32];
        std::snprintf(stem, sizeof stem, "%.*s%s",
                      slash != nullptr ? static_cast<int>(slash - name + 1) : 0, name, stemName);
        readToday(); // the day of printing, in the pages' headers
        console->startPrinting(stem);
        writePrintout(range, name, toPrinter, nullptr);
        char answer[256];
        console->finishPrinting(answer, sizeof answer);
        textFromUtf8(answer, std::strlen(answer), message, sizeof message);
    }
    writeColored(1, statusRow(), pc::black, pc::lightGrey, "%-*.*s", messageColumns, messageColumns,
                 message);
}

// ---- The box ----------------------------------------------------------------------------------

static constexpr int boxColumn = 10;
static constexpr int firstChoiceRow = 12; // "Le dernier mois"; "Toutes les opérations" below
// The selection bar: inside the box's margins, in the colours of the search dialog's selected
// button.
static constexpr int barColumn = 11, barWidth = 58;

static const char* const choiceTexts[2] = {
    "  Le dernier mois                                           ",
    "  Toutes les opérations                                     "_cp,
};

// The month of the last operation, which the first choice prints; false when there is none.
static bool lastMonth(int& month, int& year) {
    if (account.count <= 0) return false;
    const Operation& last = account.operations[account.count - 1];
    if (last.month < 1 || last.month > 12) return false;
    month = last.month, year = last.year;
    return true;
}

static void drawChoice(int choice, bool selected) {
    char text[61];
    std::snprintf(text, sizeof text, "%s", choiceTexts[choice]);
    int month, year;
    if (choice == 0 && lastMonth(month, year)) {
        char words[24];
        int n = std::snprintf(words, sizeof words, "(%s %d)", MonthNames[month - 1], year);
        std::memcpy(text + 28 - boxColumn, words, static_cast<std::size_t>(n));
    }
    const int row = firstChoiceRow + choice, barStart = barColumn - boxColumn;
    writeColored(boxColumn, row, pc::white, pc::magenta, "%.*s", barStart, text);
    writeColored(barColumn, row, pc::white, selected ? pc::red : pc::magenta, "%.*s", barWidth,
                 text + barStart);
    writeColored(barColumn + barWidth, row, pc::white, pc::magenta, "%s",
                 text + barStart + barWidth);
}

static void printChoice(int choice) {
    int month = 0, year = 0;
    if (choice == 1) {
        printRange({"Toutes les opérations"_cp, 0, 0}, "talvor-tout");
    } else if (!lastMonth(month, year)) {
        printRange({"", -1, 0}, ""); // no month holds the operations: nothing to print
    } else {
        char words[32], stemName[32];
        monthInWords(month, year, words, sizeof words);
        std::snprintf(stemName, sizeof stemName, "talvor-%04d-%02d", year, month);
        printRange({words, month, year}, stemName);
    }
}

void showPrintDialog() {
    static const char* const BoxRows[7] = {
        "                                                            ",
        "  ══════════════════════  IMPRIMER  ══════════════════════  "_cp,
        "                                                            ",
        "  NOTE: Vous pouvez aussi sélectionner des opérations avec  "_cp,
        "        F5 puis appuyer ensuite sur Ctrl-P pour imprimer    ",
        "        tout ce qui est affiché.                            "_cp,
        "                                                            ",
    };
    int choice = 0;
    auto drawBox = [&choice] {
        drawSelectionAsPlain();
        setColors(pc::white, pc::magenta);
        for (int i = 0; i < 7; ++i)
            writeAt(boxColumn, 5 + i, "%s", BoxRows[i]);
        writeAt(boxColumn, 14, "%60s", "");
        drawChoice(0, choice == 0);
        drawChoice(1, choice == 1);
    };
    drawBox();
    // The hardware cursor stays on the register's selected field.
    for (;;) {
        int key = readKeyOrResize();
        if (key == keyResize) { // the register at the new height, the box over it again
            redrawRegister();
            drawBox();
            continue;
        }
        bool plain = !modifiers.ctrl && !modifiers.alt;
        if ((key == keyUp || key == keyDown) && plain) {
            int next = key == keyUp ? 0 : 1;
            if (next != choice) {
                drawChoice(choice, false);
                choice = next;
                drawChoice(choice, true);
            }
            continue;
        }
        // The register comes back under the box; the status line may now say where the
        // printout went.
        redrawWindowUnderBox();
        if (key == keyEnter && plain) {
            printChoice(choice);
            printMessageShown = true;
            setCursorOnSelectedField();
        }
        return;
    }
}
