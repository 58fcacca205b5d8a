// The vocabulary of the behaviour tests: a fresh register on the scripted console, accounts
// built in a line, keys typed by name, and the screen read back as UTF-8 text.
#pragma once

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/scripted_console.h"
#include "program/main_loop.h"
#include "program/startup.h"
#include "screen/account_file_screens.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

// The DOS byte pairs of the keys, as the terminal's decoder delivers them, from the register's
// own table of named keys.
namespace keys {
using Bytes = std::vector<int>;
inline Bytes named(const char* name) {
    const NamedKey* k = findNamedKey(name);
    if (k == nullptr) throw std::invalid_argument(name);
    return k->first != 0 ? Bytes{k->first} : Bytes{0, k->second};
}
inline const Bytes Enter = named("Entrée"), CtrlEnter = named("Ctrl+Entrée"),
                   Escape = named("Echap"), Backspace = named("BckSpace"), Space = named("Espace"),
                   Tab = named("Tab");
inline const Bytes Up = named("Haut"), Down = named("Bas"), Left = named("Gauche"),
                   Right = named("Droite");
inline const Bytes Home = named("Home"), End = named("End"), PgUp = named("PgUp"),
                   PgDn = named("PgDn");
inline const Bytes Insert = named("Inser"), Delete = named("Suppr"),
                   CtrlDelete = named("Ctrl+Suppr");
inline const Bytes CtrlUp = named("Ctrl+Haut"), CtrlDown = named("Ctrl+Bas"),
                   AltUp = named("Alt+Haut"), AltDown = named("Alt+Bas");
inline const Bytes F1 = named("F1"), F2 = named("F2"), F3 = named("F3"), F5 = named("F5"),
                   F6 = named("F6");
inline const Bytes AltBackspace = named("Alt+BckSpace"), AltE = named("Alt+E"),
                   AltU = named("Alt+U"), AltX = named("Alt+X"), AltB = named("Alt+B"),
                   AltM = named("Alt+M"), AltPlus = named("Alt+\"+\""),
                   AltMinus = named("Alt+\"-\"");
// Alt+D and Alt+Q have no meaning of their own: they arrive as their scan codes, which the
// register reads as the characters of those numbers (a space; the code of Ctrl+P).
inline const Bytes AltD{0, 32}, AltQ{0, 16};
inline const Bytes CtrlD = named("Ctrl+D"), CtrlL = named("Ctrl+L"), CtrlP = named("Ctrl+P"),
                   CtrlR = named("Ctrl+R"), CtrlU = named("Ctrl+U");
inline Bytes ch(char c) { return {static_cast<unsigned char>(c)}; }
// Not a key: the terminal takes that many rows here.
inline Bytes resize(int rows) { return {ScriptedConsole::resizeMarker + rows}; }
// Nor this: the print job under way answers here.
inline const Bytes printAnswer{ScriptedConsole::printAnswerMarker};
} // namespace keys

// A short way to write an operation: Op{"05/03/2001", "Loyer", -450.0, pointed, marked}.
struct Op {
    const char* date;
    const char* label = "";
    double amount = 0.0;
    bool pointed = false;
    bool marked = false;
};

// A UTF-8 text as CP437 bytes (at run time, for test data).
inline std::string toCp437(const std::string& utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        int b = cp437::fromUnicode(cp437::decodeUtf8(utf8.data(), utf8.size(), i));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}
// A CP437 text as UTF-8, every byte as the glyph the screen shows.
inline std::string fromCp437(const char* text) {
    std::string out;
    for (; *text != '\0'; ++text) {
        char glyph[4];
        out.append(glyph, static_cast<std::size_t>(
                              cp437::glyphUtf8(static_cast<unsigned char>(*text), glyph)));
    }
    return out;
}

// The whole video memory, to compare a screen before and after.
using Screen = std::array<std::uint8_t, sizeof videoMemory>;
inline Screen snapshot() {
    Screen s;
    std::memcpy(s.data(), videoMemory, s.size());
    return s;
}

class RegisterTest : public ::testing::Test {
  protected:
    ScriptedConsole con;

    void SetUp() override {
        resetGlobalState();
        console = &con;
    }
    void TearDown() override { console = nullptr; }

    static Operation makeOperation(const Op& o) {
        Operation op{};
        int d = 0, m = 0, y = 0;
        std::sscanf(o.date, "%d/%d/%d", &d, &m, &y);
        op.day = static_cast<std::uint8_t>(d);
        op.month = static_cast<std::uint8_t>(m);
        op.year = static_cast<std::int16_t>(y);
        std::string label = toCp437(o.label);
        std::snprintf(op.label, sizeof op.label, "%s", label.c_str());
        op.amount = o.amount;
        op.pointed = o.pointed;
        op.marked = o.marked;
        return op;
    }

    // A terminal of that many rows from the start, as start-up takes it (before openAccount).
    void useTerminalRows(int rows) {
        con.rows = rows;
        fitScreenToTerminal();
    }

    // Loads the operations as the loader would (entry line selected, window placed, marked
    // totals counted), draws the main screen and starts the log, as start-up does.
    void openAccount(std::initializer_list<Op> ops, int displayFrom = 0) {
        std::vector<Operation> v;
        for (const Op& o : ops)
            v.push_back(makeOperation(o));
        openOperations(v, displayFrom);
    }
    void openOperations(const std::vector<Operation>& ops, int displayFrom = 0) {
        std::vector<unsigned char> image(10 + 44 * ops.size());
        image[0] = view.balanceMode;
        image[1] = view.currency;
        std::memcpy(&image[2], &displayFrom, 4);
        std::int32_t n = static_cast<std::int32_t>(ops.size());
        std::memcpy(&image[6], &n, 4);
        if (!ops.empty()) std::memcpy(&image[10], ops.data(), 44 * ops.size());
        ASSERT_TRUE(loadAccountImage(image.data(), image.size()));
        std::snprintf(accountPath, sizeof accountPath, "%s", "talvor.dat");
        drawScreenFrame();
        recomputeBalances();
        drawWindow();
        clearModificationLog();
    }
    // An account of n operations, one a day from 1 January 2001, amounts 1, 2, 3 ...
    void openNumbered(int n, int displayFrom = 0, bool pointed = false) {
        std::vector<Operation> v;
        for (int i = 0; i < n; ++i) {
            char date[16], label[16];
            std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + i % 28, 1 + (i / 28) % 12,
                          2001 + i / 336);
            std::snprintf(label, sizeof label, "Op %d", i);
            v.push_back(makeOperation(Op{date, label, double(i + 1), pointed}));
        }
        openOperations(v, displayFrom);
    }

    // Types keys into the main loop, one key at a time, until they run out. Returns true if
    // the program ended (the quit dialog answered true).
    bool press(std::initializer_list<keys::Bytes> ks) {
        for (const auto& k : ks)
            for (int b : k)
                con.keys.push_back(b);
        try {
            while (!con.keys.empty() || con.printOutcomeWaiting)
                if (dispatchKey(readKeyOrEvent())) return true;
        } catch (ScriptEnded&) {}
        return false;
    }
    // Types keys; when they run out (inside a modal screen, say), calls look, which may check
    // the screen and queue more keys with queueKeys. Returns true if the program ended.
    bool press(std::initializer_list<keys::Bytes> ks, std::function<void()> look) {
        con.atPause = std::move(look);
        bool ended = press(ks);
        con.atPause = nullptr;
        return ended;
    }
    // Plays one main-loop key and the keys its screen reads, as one script, in place of any keys
    // still queued. True when the key's action (and its screen) ended before the keys ran out;
    // `ended` tells whether the program is to end.
    bool playOneKey(const std::vector<keys::Bytes>& ks, bool* ended = nullptr) {
        con.keys.clear();
        for (const auto& k : ks)
            for (int b : k)
                con.keys.push_back(b);
        try {
            bool end = dispatchKey(readKeyOrEvent());
            if (ended) *ended = end;
        } catch (ScriptEnded&) { return false; }
        return true;
    }
    void queueKeys(std::initializer_list<keys::Bytes> ks) {
        for (const auto& k : ks)
            for (int b : k)
                con.keys.push_back(b);
    }
    void type(const std::string& text) {
        for (unsigned char c : text)
            con.keys.push_back(c);
    }

    // Screen row (1..25), columns from..to, as UTF-8 text.
    static std::string text(int row, int from = 1, int to = 80) {
        std::string s;
        for (int c = from; c <= to; ++c) {
            char buf[4];
            int n = cp437::glyphUtf8(cellCharacter(c, row), buf);
            s.append(buf, static_cast<std::size_t>(n));
        }
        return s;
    }
    static int fg(int column, int row) { return cellAttribute(column, row) & 15; }
    static int bg(int column, int row) { return cellAttribute(column, row) >> 4; }
    // "fg/bg" of a cell, for readable assertions: colors(1, 3) == "7/1".
    static std::string colors(int column, int row) {
        return std::to_string(fg(column, row)) + "/" + std::to_string(bg(column, row));
    }
    // The 27 cells of the label field showing an ASCII label: a space, the label, spaces.
    static std::string labelCell(const char* label) {
        char cell[28];
        std::snprintf(cell, sizeof cell, " %-26s", label);
        return cell;
    }
    // Puts the selection bar on an index and a field, as the arrow keys would.
    static void select(int index, int field = 0) {
        view.selected = index;
        view.selectedField = field;
        clampWindow();
        drawWindow();
        drawStatusValues();
    }
    static std::string date(int index) {
        const Operation& op = account.operations[index];
        char t[16];
        std::snprintf(t, sizeof t, "%02d/%02d/%04d", op.day, op.month, op.year);
        return t;
    }
    static int entries() { return modificationLog.entryCount; }
    static const Modification& newest() { return newestModification(); }
    static std::pair<int, int> cursor() { return {hardwareCursorColumn, hardwareCursorRow}; }
    // The label of an operation, as UTF-8.
    static std::string label(int index) {
        std::string s;
        const char* l = account.operations[index].label;
        for (const char* p = l; p < l + labelBytes && *p; ++p) {
            char buf[4];
            s.append(buf, static_cast<std::size_t>(
                              cp437::glyphUtf8(static_cast<unsigned char>(*p), buf)));
        }
        return s;
    }
};
