#include "dialogs/print_dialog.h"

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "screen/register_view.h"
#include "screen/status_message.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// ---- Printing a range -------------------------------------------------------------------------

static bool printMessageShown;     // the register's status line says how a printout goes
static char exitPrintMessage[256]; // how a job waited for on the way out ended, for the exit screen

void resetPrintDialog() {
    printMessageShown = false;
    exitPrintMessage[0] = '\0';
}

void forgetPrintMessage() {
    exitPrintMessage[0] = '\0'; // the register goes on: the status line said it
    if (!printMessageShown) return;
    printMessageShown = false;
    drawStatusLine();
}

static void toPrinter(const char* text, std::size_t length, void*) {
    console->printText(text, length);
}

// The status line's part that a message takes when it fits there: up to the account's count.
// A longer one takes the whole line, until the next key.
static constexpr int messageColumns = 63;

// A CP437 message on the status line: before, a path (or none), after. Whole on the first
// messageColumns when it fits there; else on the whole line, the path's folders giving way from
// the left (the name of its file kept), then the words at the end, between words.
static void showMessage(const char* before, const char* path = nullptr, const char* after = "") {
    char line[1200], fitted[4200] = "";
    const int used = static_cast<int>(std::strlen(before) + std::strlen(after));
    int columns = messageColumns;
    if (path != nullptr) {
        fitPath(path, 1 << 20, fitted, sizeof fitted); // whole, as it is shown
        if (used + static_cast<int>(std::strlen(fitted)) > columns) columns = screenColumns;
        const char* slash = std::strrchr(fitted, '/');
        const int whole = static_cast<int>(std::strlen(fitted));
        const int least = slash != nullptr ? static_cast<int>(std::strlen(slash)) + 3 : whole;
        const int room = columns - used;
        fitPath(path, room > least ? room : least < whole ? least : whole, fitted, sizeof fitted);
    }
    std::snprintf(line, sizeof line, "%s%s%s", before, fitted, after);
    if (static_cast<int>(std::strlen(line)) > columns) columns = screenColumns;
    fitWords(line, columns);
    writeColored(1, statusRow(), pc::black, pc::lightGrey, "%-*s", columns, line);
    printMessageShown = true;
}

// A job's outcome (the UTF-8 line of Console::takePrintOutcome, a path between two tabs) in
// CP437: the words before its path, the path (empty when there is none), the words after.
static void readOutcome(const char* utf8, char (&before)[512], char (&path)[4200],
                        char (&after)[512]) {
    const char* open = std::strchr(utf8, '\t');
    const char* close = open != nullptr ? std::strchr(open + 1, '\t') : nullptr;
    const char* end = utf8 + std::strlen(utf8);
    path[0] = after[0] = '\0';
    if (close == nullptr) { // no path: words only
        textFromUtf8(utf8, static_cast<std::size_t>(end - utf8), before, sizeof before);
        return;
    }
    textFromUtf8(utf8, static_cast<std::size_t>(open - utf8), before, sizeof before);
    textFromUtf8(open + 1, static_cast<std::size_t>(close - open - 1), path, sizeof path);
    textFromUtf8(close + 1, static_cast<std::size_t>(end - close - 1), after, sizeof after);
}

// The outcome, when one waits, on the status line; and, when kept is not null, its whole line
// there (CP437). False when none waits.
static bool showOutcome(char* kept, std::size_t keptSize) {
    char outcome[1024], before[512], path[4200], after[512];
    if (!console->takePrintOutcome(outcome, sizeof outcome)) return false;
    readOutcome(outcome, before, path, after);
    showMessage(before, path[0] != '\0' ? path : nullptr, after);
    std::size_t k = 0;
    for (const char* part : {+before, +path, +after})
        for (const char* c = part; kept != nullptr && *c != '\0' && k + 1 < keptSize; ++c)
            kept[k++] = *c;
    if (kept != nullptr) kept[k] = '\0';
    return true;
}

bool showPrintOutcome() { return showOutcome(nullptr, 0); }

void awaitPrintingBeforeLeaving() {
    if (!console->printingUnderWay()) return;
    showMessage("Impression en cours : attente de sa fin (10 s au plus)");
    console->awaitPrinting();
    forgetPrintMessage();
    // The exit screen says it too, should the register end at once.
    showOutcome(exitPrintMessage, sizeof exitPrintMessage);
}

const char* printMessageAtExit() {
    return exitPrintMessage[0] != '\0' ? exitPrintMessage : nullptr;
}

bool printDocument(const char* stem, void (*write)(PrintSink sink, void* context), void* context) {
    if (console->printingUnderWay()) {
        showMessage("Une impression est déjà en cours : réessayez après elle"_cp);
        return false;
    }
    readToday(); // the day of printing, in the pages' headers
    console->startPrinting(stem);
    write(toPrinter, context);
    console->handPrinting(); // it prints in the background; its outcome comes to the main loop
    showMessage("Impression...");
    return true;
}

void printRange(const PrintoutRange& range) {
    if (printoutOperations(range) == 0) {
        showMessage("Aucune opération à imprimer"_cp);
        return;
    }
    // Beside the account file, as it was found.
    const char* name = accountPath[0] != '\0' ? accountPath : "talvor.dat";
    if (std::strncmp(name, "./", 2) == 0) name += 2;
    char stem[sizeof accountPath + 32];
    printoutStem(range, name, stem, sizeof stem);
    struct Job {
        const PrintoutRange& range;
        const char* name;
    } job{range, name};
    printDocument(
        stem,
        [](PrintSink sink, void* context) {
            const Job& j = *static_cast<const Job*>(context);
            writePrintout(j.range, j.name, sink, nullptr);
        },
        &job);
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
        printRange({"Toutes les opérations"_cp, 0, 0});
    } else if (!lastMonth(month, year)) {
        printRange({"", -1, 0}); // no month holds the operations: nothing to print
    } else {
        char words[32];
        monthInWords(month, year, words, sizeof words);
        printRange({words, month, year});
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
            setCursorOnSelectedField();
        }
        return;
    }
}
