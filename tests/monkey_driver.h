// A monkey at the keyboard of the scripted console: random keys, weighted towards the keys of
// the dispatch table and of the modal screens, with the rules of register_invariants.h checked
// after every key of the main loop, and deeper checks (undo of everything, save and reload)
// at checkpoints. Used by the monkey test and by the long session.
#pragma once

#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "core/modification_log.h"
#include "core/schedules.h"
#include "platform/platform.h"
#include "platform/scripted_console.h"
#include "program/main_loop.h"
#include "program/startup.h"
#include "register_invariants.h"
#include "screen/account_file_screens.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace monkey {

struct Key {
    const char* name;
    std::vector<int> bytes;
    int weight;
    int rows = 0; // not a key: the terminal takes that many rows
};

// The keys and how often the monkey presses them. Letters, digits and punctuation are added
// by keyTable(); the rest are the dispatch table's keys and those the modal screens read.
inline const std::vector<Key>& keyTable() {
    static const std::vector<Key> table = [] {
        // The register's named keys, by how often they are pressed.
        static const std::pair<const char*, int> weights[] = {
            {"Haut", 60},
            {"Bas", 60},
            {"Gauche", 30},
            {"Droite", 30},
            {"Entrée", 40},
            {"Echap", 30},
            {"Espace", 15},
            {"F1", 3},
            {"F2", 3},
            {"F5", 3},
            {"F6", 3},
            {"Inser", 8},
            {"Suppr", 8},
            {"Ctrl+Suppr", 8},
            {"Ctrl+Entrée", 6},
            {"Home", 8},
            {"End", 8},
            {"PgUp", 8},
            {"PgDn", 8},
            {"Ctrl+Haut", 8},
            {"Ctrl+Bas", 8},
            {"Alt+Haut", 6},
            {"Alt+Bas", 6},
            {"Ctrl+D", 3},
            {"Ctrl+L", 4},
            {"Ctrl+P", 2},
            {"Ctrl+R", 2},
            {"Ctrl+U", 3},
            {"Alt+BckSpace", 20},
            {"Alt+E", 3},
            {"Alt+U", 3},
            {"Alt+X", 1},
            {"Alt+B", 3},
            {"Alt+M", 3},
            {"Alt+\"+\"", 3},
            {"Alt+\"-\"", 3},
            {"BckSpace", 10},
            {"Tab", 2},
            {"F3", 3},
            {"F4", 3},
            {"F7", 3},
            {"Alt+C", 3},
            {"F10", 1},
            {"F12", 1},
        };
        std::vector<Key> t;
        for (auto [name, weight] : weights) {
            const NamedKey* k = findNamedKey(name);
            if (k == nullptr) std::abort();
            t.push_back(
                {name, k->first != 0 ? std::vector<int>{k->first} : std::vector<int>{0, k->second},
                 weight});
        }
        t.push_back({"+", {'+'}, 15});
        t.push_back({"-", {'-'}, 15});
        // Extended keys with no meaning of their own: the characters of their scan codes.
        t.push_back({"Alt+D", {0, 32}, 1});
        t.push_back({"Alt+Q", {0, 16}, 1});
        static const char* const letters[] = {"a", "A", "b", "B", "c", "C", "d", "D",
                                              "p", "P", "o", "O", "n", "N", "e", "x",
                                              "u", "U", "m", "z", "j", "s", "S"};
        for (const char* l : letters)
            t.push_back({l, {l[0]}, 4});
        static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        for (const char* d : digits)
            t.push_back({d, {d[0]}, 5});
        t.push_back({".", {'.'}, 4});
        t.push_back({",", {','}, 1});
        t.push_back({"e-acute", {0x82}, 1}); // é in CP437
        // The terminal resized between keys or inside a screen, as a user drags its window;
        // below 23 rows the register keeps 23 (the real terminal shows its notice meanwhile).
        t.push_back({"<resize 23>", {}, 2, 23});
        t.push_back({"<resize 24>", {}, 2, 24});
        t.push_back({"<resize 25>", {}, 2, 25});
        t.push_back({"<resize 40>", {}, 2, 40});
        t.push_back({"<resize 20>", {}, 1, 20});
        return t;
    }();
    return table;
}

// The record of an account in a line: date, label, amount, flags.
inline Operation operation(int day, int month, int year, const char* label, double amount,
                           bool pointed, bool marked) {
    Operation op{};
    op.day = static_cast<std::uint8_t>(day);
    op.month = static_cast<std::uint8_t>(month);
    op.year = static_cast<std::int16_t>(year);
    std::snprintf(op.label, sizeof op.label, "%s", label);
    op.amount = amount;
    op.pointed = pointed;
    op.marked = marked;
    return op;
}

// A plausible account of n operations in date order: the older ones mostly pointed, a few
// marked, some cheques. With hideOlder, the first third is pointed and hidden (displayFrom).
inline std::vector<unsigned char> randomAccount(std::mt19937_64& rng, int n, bool hideOlder) {
    static const char* const labels[] = {"Loyer",      "Salaire",   "CB: Epicerie",
                                         "Retrait CB", "Impots",    "Virement",
                                         "",           "Telephone", "EDF"};
    std::vector<Operation> ops;
    int day = 1, month = 1, year = 2001;
    int displayFrom = hideOlder ? n / 3 : 0;
    int cheque = 100;
    for (int i = 0; i < n; ++i) {
        for (int gap = static_cast<int>(rng() % 3); gap > 0; --gap) {
            setFebruaryFor(year);
            if (++day > monthLengths[month - 1])
                day = 1, month = month == 12 ? (++year, 1) : month + 1;
        }
        char label[27];
        if (rng() % 6 == 0) std::snprintf(label, sizeof label, "Cheque %d", cheque++);
        else std::snprintf(label, sizeof label, "%s", labels[rng() % 9]);
        double amount = (static_cast<double>(rng() % 2000001) - 1000000.0) / 100.0;
        bool pointed = i < displayFrom || rng() % 100 < (i < n * 2 / 3 ? 85 : 20);
        bool marked = i >= displayFrom && rng() % 10 == 0;
        ops.push_back(operation(day, month, year, label, amount, pointed, marked));
        // Files written by other programs may fill a label's 29 bytes, with no terminator.
        if (rng() % 8 == 0) {
            char* l = ops.back().label;
            std::size_t used = std::strlen(l);
            std::memset(l + used, rng() % 2 ? ' ' : 'x', sizeof ops.back().label - used);
        }
    }
    std::vector<unsigned char> image(10 + 44 * ops.size());
    image[0] = static_cast<unsigned char>(rng() % 2);
    image[1] = static_cast<unsigned char>(rng() % 2);
    std::memcpy(&image[2], &displayFrom, 4);
    std::int32_t count = n;
    std::memcpy(&image[6], &count, 4);
    if (n > 0) std::memcpy(&image[10], ops.data(), 44 * ops.size());
    return image;
}

inline std::vector<unsigned char> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The statements F3 offers the monkey, made from the account as it starts (so that a replay
// finds them again): a QIF of some of its latest operations in the currency the register
// shows, with two lines it lacks; a CSV of a few; a file the import refuses; and in the
// download folder a QIF of two accounts.
inline void writeStatements() {
    // date, amount and label of an operation, the label's odd bytes as spaces.
    auto fields = [](const Operation& op, char* date, char* amount, char* label) {
        std::snprintf(date, 16, "%02d/%02d/%04d", op.day, op.month, op.year);
        std::snprintf(amount, 32, "%.2f", showingEuros() ? op.amount / euroRate : op.amount);
        const int n = labelLength(op.label);
        for (int k = 0; k < n; ++k) {
            const char c = op.label[k];
            label[k] = c == '\n' || c == ';' || static_cast<unsigned char>(c) >= 0x80 ? ' ' : c;
        }
        label[n] = '\0';
    };
    char date[16], amount[32], label[labelBytes + 1];
    std::string qif = "!Type:Bank\n", csv;
    for (int i = account.count - 1, n = 0; i >= account.displayFrom && n < 8; i -= 3, ++n) {
        fields(account.operations[i], date, amount, label);
        qif += std::string("D") + date + "\nT" + amount + "\nP" + label + "\n^\n";
    }
    for (int i = account.count - 2, n = 0; i >= account.displayFrom && n < 3; i -= 5, ++n) {
        fields(account.operations[i], date, amount, label);
        csv += std::string(date) + ";" + label + ";" + amount + "\n";
    }
    qif += "D15/06/2001\nT-12.50\nPFRAIS\n^\nD16/06/2001\nT100\nPVIREMENT RECU\n^\n";
    auto write = [](const char* name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    };
    write("releve.qif", qif);
    write("releve.csv", csv.empty() ? "01/01/2001;Un;-1.00\n" : csv);
    write("abime.csv", std::string("\0\1\2", 3));
    mkdir("Downloads", 0700);
    write("Downloads/deux.qif",
          "!Type:Bank\nD02/01/2001\nT-45,00\nPA\n^\n!Type:CCard\nD05/01/2001\nT-9,00\nPB\n^\n");
}

// The account in memory as a file image.
inline std::vector<unsigned char> currentImage() {
    static unsigned char buffer[10 + 44 * maxOperations];
    unsigned long n = accountImage(buffer);
    return {buffer, buffer + n};
}

struct Figures {
    long long keys = 0;             // every key read, main loop and modal screens
    long long mainKeys = 0;         // keys read by the main loop
    long long checkpoints = 0;      // undo-everything and save-and-reload checks
    long long restarts = 0;         // program ends (Alt+X) and reloads
    long long failedSaves = 0;      // saves refused by an injected fault
    long long reviews = 0;          // statements matched for F3's review
    long long reviewsApplied = 0;   // reviews whose F2 changed the account
    long long schedulesMade = 0;    // échéances made in the échéancier (F4)
    long long occurrencesAdded = 0; // operations its box of occurrences due added
};

// One monkey at work in the current folder, where the account file is "talvor.dat".
class Session {
  public:
    ScriptedConsole con;
    Figures figures;

    // In the current folder, which is also the user's home (F3 lists its Downloads).
    explicit Session(std::uint64_t seed) : rng(seed) {
        char here[4096];
        if (getcwd(here, sizeof here) != nullptr) {
            setenv("HOME", here, 1);
            setenv("XDG_CONFIG_HOME", here, 1);
        }
#ifdef TALVOR_IMPORT_PROGRAM
        con.reviewProgram = TALVOR_IMPORT_PROGRAM; // the real matcher's plans
#endif
    }
    ~Session() { console = nullptr; }

    // Writes the account file, and a companion of two échéances from its last operation on,
    // and starts the program on them.
    void open(const std::vector<unsigned char>& image) {
        writeFile("talvor.dat", image);
        int day = 1, month = 1, year = 2001;
        if (image.size() >= 10 + 44) {
            const unsigned char* last = &image[image.size() - 44];
            day = last[1], month = last[2], year = last[4] | last[5] << 8;
        }
        char companion[256];
        std::snprintf(companion, sizeof companion,
                      "talvor-annexe 1\n[echeances]\n"
                      "Loyer\t-3500\tfixe\tmois\t%d\t%04d-%02d-%02d\t-\n"
                      "Piscine\t-30\tvariable\tsemaine\tmercredi\t%04d-%02d-%02d\t20\n",
                      day, year, month, day, year, month, day);
        std::ofstream("talvor.annexe", std::ios::binary) << companion;
        savedFile = image;
        restart();
    }

    // The first broken rule, with the recent keys, or "" while everything holds.
    const std::string& failure() const { return failed; }

    // Presses random keys until `keys` more have been read or a rule breaks; a checkpoint
    // comes every few thousand keys.
    void run(long long keys) {
        long long end = figures.keys + keys;
        while (failed.empty() && figures.keys < end) {
            if (figures.keys >= nextCheckpoint) checkpoint();
            else press(pick());
        }
    }

    // The terminal's rows when the program starts (and until a resize).
    void setRows(int rows) { con.rows = rows; }

    // Today for the keys that date a new operation. The latest possible date keeps every
    // creation in date order, so that the order can be checked throughout.
    void setToday(int d, int m, int y) { con.day = d, con.month = m, con.year = y; }

  private:
    std::mt19937_64 rng;
    std::string failed;
    std::deque<std::string> recent;       // the last keys, for the report
    std::vector<std::string> history;     // every key since the program last started
    std::vector<unsigned char> startFile; // the account file it started from
    std::vector<std::string> replay;      // keys to press instead of random ones
    std::size_t replayed = 0;
    bool replayOnly = false; // no random keys once the replayed ones run out
    std::vector<unsigned char> savedFile;
    std::vector<unsigned char> baseline; // the account when the log was last empty
    bool baselineValid = false;          // no unrecorded change nor drop since
    bool orderChecked = true;            // no creation broke the date order yet
    bool copiedDate = false;
    bool movedWithinDay = false;   // since the log was last empty: compare each day as a multiset
    bool totalsFollowFlags = true; // no bulk marking key ran while hidden marks were set // a
                                   // Ctrl+Enter since the log was last empty
    bool pathBroken = false;       // saves fail: an injected fault
    long long nextCheckpoint = 3000;
    bool inCheckpoint = false;
    long long modalKeys = 0;      // keys read by modal screens for the current main-loop key
    int startRows = pcScreenRows; // the terminal's rows when the program last started

    const Key& pick() {
        if (replayed < replay.size()) return named(replay[replayed++].c_str());
        if (replayOnly) return named("Echap");
        static const int total = [] {
            int t = 0;
            for (const Key& k : keyTable())
                t += k.weight;
            return t;
        }();
        int r = static_cast<int>(rng() % static_cast<std::uint64_t>(total));
        for (const Key& k : keyTable())
            if ((r -= k.weight) < 0) return k;
        return keyTable().front();
    }

    void remember(const char* name) {
        history.emplace_back(name);
        recent.emplace_back(name);
        if (recent.size() > 40) recent.pop_front();
    }

    void fail(const std::string& why) {
        if (!failed.empty()) return;
        failed = why + " (after key " + std::to_string(figures.keys) + "; last keys:";
        for (const std::string& k : recent)
            failed += " " + k;
        failed += ")";
        // What it takes to repeat the failure from the last start: its account and keys.
        if (failurePrefix.empty()) return;
        writeFile(failurePrefix + ".dat", startFile);
        std::ofstream keys(failurePrefix + ".keys");
        keys << "<today " << con.day << ' ' << con.month << ' ' << con.year << ">\n";
        keys << "<rows " << startRows << ">\n";
        for (const std::string& k : history)
            keys << k << '\n';
    }

  public:
    // Where a failure leaves its account and keys; empty for nowhere.
    std::string failurePrefix = "monkey-failure";

    // Starts the program on the account and presses the keys of a file that a failure left
    // (one key name a line), with the same checks.
    void replayFile(const std::vector<unsigned char>& image, const std::string& keysFile) {
        std::ifstream in(keysFile);
        std::vector<std::string> keys;
        for (std::string line; std::getline(in, line);) {
            if (std::sscanf(line.c_str(), "<today %d %d %d>", &con.day, &con.month, &con.year) !=
                    3 &&
                std::sscanf(line.c_str(), "<rows %d>", &con.rows) != 1)
                keys.push_back(line);
        }
        replayKeys(image, keys);
    }
    // Presses the named keys, and only them: a modal screen still open at the end closes with
    // Escape.
    void replayKeys(const std::vector<unsigned char>& image, const std::vector<std::string>& keys) {
        replay = keys;
        replayOnly = true;
        open(image);
        while (failed.empty() && replayed < replay.size()) {
            if (replay[replayed] == "<break-path>") {
                ++replayed;
                togglePath();
            } else {
                press(pick());
            }
        }
    }

  private:
    void togglePath() {
        pathBroken = !pathBroken;
        history.emplace_back("<break-path>");
        std::snprintf(accountPath, sizeof accountPath, "%s",
                      pathBroken ? "absent/talvor.dat" : "talvor.dat");
    }

    // Keys for a modal screen, one at a time, as it asks for them. A screen that keeps the
    // keyboard for thousands of keys gets Escape; one that never lets go is a fault.
    void feedModalScreen() {
        con.atPause = [this] { feedModalScreen(); };
        ++figures.keys;
        if (++modalKeys > 3000) {
            if (modalKeys > 3100) {
                fail("a modal screen does not close");
                throw ScriptEnded{};
            }
            con.queue({27});
            remember("Echap");
            return;
        }
        const Key& k = inReview() && replay.empty() && rng() % 2 == 0 ? pickReviewKey() : pick();
        queue(k);
        remember(k.name);
    }

    // The review of a statement is on the screen (its status row): half its keys are then its
    // own, so that lines get accepted and applied before an Escape comes.
    static bool inReview() {
        static const char status[] = " F1 Aide  Espace Accepter";
        for (int c = 1; c < static_cast<int>(sizeof status); ++c)
            if (cellCharacter(c, statusRow()) != static_cast<unsigned char>(status[c - 1]))
                return false;
        return true;
    }
    const Key& pickReviewKey() {
        static const char* const keys[] = {"Espace", "Espace", "Espace", "Bas", "Bas",
                                           "Haut",   "Alt+M",  "Entrée", "F2",  "End"};
        return named(keys[rng() % (sizeof keys / sizeof keys[0])]);
    }

    void queue(const Key& k) {
        if (k.rows > 0) con.queueResize(k.rows);
        for (int b : k.bytes)
            con.keys.push_back(b);
    }

    void restart() {
        resetGlobalState();
        console = &con;
        if (pathBroken) pathBroken = false;
        fitScreenToTerminal();
        startRows = con.rows;
        setColors(7, 0);
        clearScreen();
        loadAccount(nullptr);
        settleSchedules(todayDate());
        writeStatements();
        drawScreenFrame();
        recomputeBalances();
        drawWindow();
        clearModificationLog();
        ++figures.restarts;
        history.clear();
        startFile = readFile("talvor.dat");
        baseline = currentImage();
        baselineValid = true;
        copiedDate = false;
        movedWithinDay = false;
        totalsFollowFlags = true;
        orderChecked = invariants::dateOrder().empty();
        std::string broken = invariants::all(orderChecked);
        if (!broken.empty()) fail("after loading: " + broken);
    }

    static bool isKey(const Key& k, const char* name) { return std::strcmp(k.name, name) == 0; }

    // One key of the main loop, with what it may open, then the rules.
    void press(const Key& k) {
        const bool dirtyBefore = account.dirty;
        const bool onEntryLine = view.selected == account.count;
        const bool bulk = isKey(k, "Alt+\"+\"") || isKey(k, "Alt+\"-\"") || isKey(k, "Alt+M");
        if (bulk && invariants::hiddenMarks()) totalsFollowFlags = false;
        const bool logFull = modificationLog.entryCount == logCapacity;
        Modification oldest{}, newest{};
        if (logFull)
            oldest = modificationLog.entries[0], newest = modificationLog.entries[logCapacity - 1];

        // Now and then the folder of the account file goes missing for a while.
        if (replay.empty() && !inCheckpoint && rng() % 4000 == 0) togglePath();

        if (k.rows > 0 && screenRowsFor(k.rows) == screenRows) {
            con.rows = k.rows; // a resize the register has nothing to do for
            remember(k.name);
            return;
        }
        queue(k);
        remember(k.name);
        con.atPause = [this] { feedModalScreen(); };
        modalKeys = 0;
        const int reviewsBefore = con.reviews, entriesBefore = modificationLog.entryCount;
        const int schedulesBefore = scheduleCount, countBefore = account.count;
        ++figures.keys;
        ++figures.mainKeys;
        bool ended = false;
        try {
            ended = dispatchKey(readKeyOrResize());
            // A resize while a box that keeps its layout was open: the main loop's next read
            // lays the register out again, before any key.
            if (!ended && screenRowsFor(con.rows) != screenRows) dispatchKey(readKeyOrResize());
            // A print job's outcome, there as soon as it is handed over: the main loop's next
            // read shows it, before any key.
            if (!ended && con.printOutcomeWaiting) dispatchKey(readKeyOrEvent());
        } catch (ScriptEnded&) {
            return; // a modal screen that did not close: already a failure
        }
        con.atPause = nullptr;
        con.keys.clear();
        if (isKey(k, "F3")) {
            figures.reviews += con.reviews - reviewsBefore;
            figures.reviewsApplied += modificationLog.entryCount != entriesBefore;
        }
        if (isKey(k, "F4")) {
            figures.schedulesMade +=
                scheduleCount > schedulesBefore ? scheduleCount - schedulesBefore : 0;
            figures.occurrencesAdded += account.count - countBefore;
        }
        if (std::getenv("TALVOR_MONKEY_VERBOSE")) {
            std::printf("%-14s sel %d top %d from %d n %d log %d:", k.name, view.selected,
                        view.windowTop, account.displayFrom, account.count,
                        modificationLog.entryCount);
            for (int i = 0; i < account.count && i < 12; ++i)
                std::printf(" %02d/%02d%s", account.operations[i].day, account.operations[i].month,
                            account.operations[i].pointed ? "p" : "");
            for (int i = 0; i < modificationLog.entryCount; ++i)
                std::printf(" [k%d i%d f%d c%d]", static_cast<int>(modificationLog.entries[i].kind),
                            modificationLog.entries[i].index,
                            modificationLog.entries[i].formerIndex,
                            modificationLog.entries[i].created);
            std::printf("\n");
        }

        const bool saving = isKey(k, "F2") || isKey(k, "Alt+X");
        // A save and a printout leave their message on the status line.
        const bool statusMessage = saving || isKey(k, "Ctrl+P");
        if (saving) {
            std::vector<unsigned char> file = readFile("talvor.dat");
            if (pathBroken) {
                if (file != savedFile) fail("a failed save changed the account file");
                if (account.dirty != dirtyBefore) fail("a failed save changed the changed mark");
                if (isKey(k, "F2")) ++figures.failedSaves;
            }
            savedFile = std::move(file);
        }
        if (ended) {
            // The program ends; what was not saved was given up in the quit box.
            if (!account.dirty) checkMatchesFile("on quitting");
            restart();
            return;
        }

        // Unrecorded changes and a full log that lost an entry: undo can no longer reach the
        // account as it was when the log was empty.
        if (isKey(k, "Ctrl+Entrée")) baselineValid = false;
        // A move within a day is not recorded either, but undo still gives back each day's
        // operations (in another order).
        if (isKey(k, "Alt+Haut") || isKey(k, "Alt+Bas")) movedWithinDay = true;
        if (isKey(k, "Ctrl+Entrée")) copiedDate = true;
        if (logFull && modificationLog.entryCount == logCapacity &&
            (std::memcmp(&oldest, &modificationLog.entries[0], sizeof oldest) != 0 ||
             std::memcmp(&newest, &modificationLog.entries[logCapacity - 1], sizeof newest) != 0))
            baselineValid = false;

        // A date copied with Ctrl+Enter is not recorded: undo may then put an operation back
        // beside a date that is no longer the one it was recorded against.
        bool creates = isKey(k, "Entrée") || isKey(k, "Ctrl+Entrée") || isKey(k, "c") ||
                       isKey(k, "C") || isKey(k, "b") || isKey(k, "B") || isKey(k, "Ctrl+L");
        // A statement's addition, or an échéance's, dated before the first displayed operation
        // goes there, as the import places it (never above it).
        bool mayBreakOrder = (onEntryLine && creates) || (copiedDate && isKey(k, "Alt+BckSpace")) ||
                             ((isKey(k, "F3") || isKey(k, "F4")) && account.displayFrom > 0);
        if (orderChecked && !invariants::dateOrder().empty()) {
            if (!mayBreakOrder) {
                fail("date order: " + invariants::dateOrder());
                return;
            }
            orderChecked = false;
        }
        std::string broken = invariants::all(false, totalsFollowFlags);
        if (broken.empty()) broken = invariants::screenIsFresh(!statusMessage);
        if (!broken.empty()) {
            fail(broken);
            return;
        }
        if (!account.dirty) checkMatchesFile("not marked as changed");
        if (modificationLog.entryCount == 0) {
            std::vector<unsigned char> now = currentImage();
            bool same = movedWithinDay
                            ? invariants::sameOperationsByDay(now.data(), now.size(),
                                                              baseline.data(), baseline.size())
                            : invariants::sameOperations(now.data(), now.size(), baseline.data(),
                                                         baseline.size());
            if (baselineValid && !same)
                fail("the log is empty but the account differs from when it was last empty");
            baseline = std::move(now);
            baselineValid = true;
            copiedDate = false;
            movedWithinDay = false;
        }
    }

    // dirty is never clear while the account differs from its file.
    void checkMatchesFile(const char* when) {
        std::vector<unsigned char> now = currentImage();
        if (!invariants::sameOperations(now.data(), now.size(), savedFile.data(), savedFile.size()))
            fail(std::string("account differs from its file while ") + when);
    }

    static const Key& named(const char* name) {
        for (const Key& k : keyTable())
            if (isKey(k, name)) return k;
        return keyTable().front();
    }

    // Undo everything (every other checkpoint), then save with F2, start again from the file
    // and compare the account byte for byte.
    void checkpoint() {
        inCheckpoint = true;
        deepChecks();
        inCheckpoint = false;
    }
    void deepChecks() {
        ++figures.checkpoints;
        nextCheckpoint = figures.keys + 1000 + static_cast<long long>(rng() % 8000);
        if (pathBroken) togglePath();
        if (figures.checkpoints % 2 == 0) {
            while (failed.empty() && modificationLog.entryCount > 0) {
                int before = modificationLog.entryCount;
                press(named("Alt+BckSpace"));
                if (modificationLog.entryCount >= before) {
                    if (baselineValid) fail("undo refused while the log holds entries");
                    break;
                }
            }
            if (!failed.empty()) return;
        }
        press(named("F2"));
        if (!failed.empty()) return;
        if (account.dirty) return fail("F2 did not save");
        std::vector<unsigned char> before = currentImage();
        if (savedFile != before) return fail("the file differs from the account just saved");
        // The loader shows everything when displayFrom is past the last operation.
        std::int32_t displayFrom, count;
        std::memcpy(&displayFrom, &before[2], 4);
        std::memcpy(&count, &before[6], 4);
        if (displayFrom > count - 1) std::memset(&before[2], 0, 4);
        restart();
        if (currentImage() != before) fail("the account reloaded from its file differs");
    }
};

} // namespace monkey
