// Editing the date, label and amount of an operation, the day keys, creation on the entry line.
#include "editing/edit_operations.h"
#include "fixture.h"
#include "platform/key_decoder.h"

#include <algorithm>
#include <cmath>

// The DOS bytes the terminal gives an open editor for what is typed, or pasted (bracketed), as
// its decoder reads it; a refused character as refusedByte.
static std::vector<int> throughDecoder(const std::string& utf8, bool pasted) {
    const std::string input = pasted ? "\x1b[200~" + utf8 + "\x1b[201~" : utf8;
    KeyDecoder decoder{};
    decoder.pasteAsText = true;
    std::vector<int> out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    for (std::size_t at = 0; at < input.size();) {
        DecodedKey k = decodeKey(decoder, bytes + at, input.size() - at, true);
        if (k.status == DecodeStatus::refused) out.push_back(refusedByte);
        out.insert(out.end(), k.output, k.output + k.outputLength);
        at += k.length;
    }
    return out;
}

// Plays keystrokes into the register's main loop and reads the outcome back from the account's
// operations, the modification log, the screen cells and the count of beeps. Each test opens a
// small account, puts the selection on a row and a field (or keeps to the entry line after the
// last operation), queues keys and lets press() or playOneKey() run them. The account, the view
// and the log are shared global state, so a table of cases has to call reset() before it opens the
// next account. An operation at index i is drawn on row i + 3 here, and the log is expected to
// grow exactly when the account's content changes.
class EditOperationsTest : public RegisterTest {
  protected:
    // A fresh register for the next case of a table.
    void reset() {
        // The console belongs to the fixture and is emptied separately: a key left unread by one
        // case would be typed into the next, and the beeps of one case would be counted in the
        // next.
        resetGlobalState();
        con.keys.clear();
        con.tones = 0;
    }
    // An account of 9,999 operations: nothing more can be created.
    void openFull() { openNumbered(maxOperations); }
};

// ---- The date editor ----------------------------------------------------------------------------

TEST_F(EditOperationsTest, DateEditorSteps) {
    using namespace keys;
    const Bytes plus = ch('+'), minus = ch('-');
    struct Case {
        const char* start;
        // A key is a sequence of bytes, which lets an arrow or a character be listed in the same
        // way.
        std::vector<Bytes> keys; // Enter follows
        const char* expected;
    };
    // Steps inside the editor stop at the bounds of the part, silently, where the day keys further
    // down carry into the next month. A day brought within a shorter month is not remembered:
    // 29/02/2000 with the year up becomes 28/02/2001, and the year down again gives 28/02/2000,
    // not the 29th.
    const Case cases[] = {
        {"28/02/2001", {plus}, "28/02/2001"},
        {"28/02/2000", {plus}, "29/02/2000"},
        {"01/03/2001", {minus}, "01/03/2001"}, // no wrap to the month before
        {"15/03/2001", {minus, minus}, "13/03/2001"},
        {"15/12/2001", {Right, plus}, "15/12/2001"},
        {"15/01/2001", {Right, minus}, "15/01/2001"},
        {"15/06/2099", {Right, Right, plus}, "15/06/2099"},
        {"15/06/1980", {Right, Right, minus}, "15/06/1980"},
        {"15/06/2001", {Left, plus}, "16/06/2001"},                // Left on the day stays there
        {"15/06/2001", {Right, Right, Right, plus}, "15/06/2002"}, // Right on the year too
        {"15/06/2001", {Right, Right, Left, plus}, "15/07/2001"},
        // Month and year steps bring the day within the new month.
        {"31/01/2001", {Right, plus}, "28/02/2001"},
        {"31/01/2000", {Right, plus}, "29/02/2000"},
        {"31/03/2001", {Right, minus}, "28/02/2001"},
        {"31/05/2001", {Right, minus}, "30/04/2001"},
        {"29/02/2000", {Right, Right, plus}, "28/02/2001"},
        {"29/02/2000", {Right, Right, minus}, "28/02/1999"},
        {"29/02/2000", {Right, Right, plus, minus}, "28/02/2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " -> " + c.expected);
        reset();
        openAccount({Op{c.start, "Loyer", -450.0}});
        select(0, fieldDate);
        // 13 is the Enter that opens the editor. The case's keys follow it byte by byte, and
        // press() adds the closing Enter behind what is already queued.
        con.queue({13});
        for (const Bytes& k : c.keys)
            for (int b : k)
                con.keys.push_back(b);
        press({Enter});
        EXPECT_EQ(date(0), c.expected);
        // A refused step leaves the date as it was, so closing the editor then must neither record
        // an entry nor mark the account changed. With 28/02/2001 and '+', start and expected are
        // equal and 0 entries are due.
        bool changed = std::string(c.start) != c.expected;
        EXPECT_EQ(entries(), changed ? 1 : 0);
        EXPECT_EQ(account.dirty, changed);
        EXPECT_EQ(con.beeps(), 0);
    }
}

TEST_F(EditOperationsTest, DateEditorHighlightsThePartBeingChanged) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}});
    select(0, fieldDate);
    press({keys::Enter, keys::Right, keys::ch('+')}); // still in the editor
    EXPECT_EQ(text(3, 1, 12), " 05/04/2001 ");
    // The field starts at column 1 with a space, so the day is at columns 2-3, the month at 5-6
    // and the year at 8-11. The part being changed has its own colors and the cursor stands on its
    // first cell.
    EXPECT_EQ(colors(5, 3), "15/5");
    EXPECT_EQ(colors(2, 3), "14/1");
    EXPECT_EQ(cursor(), std::make_pair(5, 3));
}

TEST_F(EditOperationsTest, DateEditorEscapeRestoresTheDate) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}});
    select(0, fieldDate);
    // Day and month have both changed, to 06/04/2001, when Escape comes, so the editor has to give
    // back the whole date and not only the part under the cursor.
    press({keys::Enter, keys::ch('+'), keys::Right, keys::ch('+'), keys::Escape});
    EXPECT_EQ(date(0), "05/03/2001");
    EXPECT_EQ(text(3, 1, 12), " 05/03/2001 ");
    EXPECT_EQ(colors(2, 3), "15/5");
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(account.dirty);
}

TEST_F(EditOperationsTest, DateEditorResortsAndSelectionFollows) {
    openAccount({Op{"02/03/2001", "A"}, Op{"05/03/2001", "B"}, Op{"05/03/2001", "C"},
                 Op{"09/03/2001", "D"}});
    select(1, fieldDate);
    press({keys::Enter, keys::ch('+'), keys::ch('+'), keys::ch('+'), keys::ch('+'), keys::Enter});
    // B goes from 05/03 to 09/03, passes C and stops ahead of D, which has that same date: a move
    // towards later dates does not cross operations of an equal date.
    EXPECT_EQ(label(0) + label(1) + label(2) + label(3), "ACBD");
    EXPECT_EQ(view.selected, 2);
    EXPECT_EQ(text(5, 1, 30), " 09/03/2001 │   │ B           ");
    EXPECT_EQ(cursor(), std::make_pair(1, 5));
    EXPECT_EQ(newest().kind, ModificationKind::DateChanged);
    // The entry keeps both places, 2 where B is now and 1 where it was, along with the former
    // date. Undo needs the first to find the operation and the second to put it back.
    EXPECT_EQ(newest().index, 2);
    EXPECT_EQ(newest().formerIndex, 1);
    EXPECT_EQ(newest().created, 0);
    EXPECT_EQ(newest().before.day, 5);

    // Two Enters that change the date record two entries: the editor never merges.
    press({keys::Enter, keys::ch('+'), keys::Enter});
    EXPECT_EQ(entries(), 2);
}

TEST_F(EditOperationsTest, DateEditorDecreaseStopsAtTheFirstDisplayedOperation) {
    // The 1 after the list is the index of the first displayed operation. A is therefore hidden,
    // and B, dated 10/03, sets the earliest date an edited operation may take.
    openAccount({Op{"01/03/2001", "A", 1.0, true}, Op{"10/03/2001", "B"}, Op{"10/03/2001", "C"},
                 Op{"11/03/2001", "D"}},
                1);
    select(3, fieldDate);
    // The first '-' gives 10/03. The second would give 09/03 and the one on the month 10/02, both
    // before B, so each beeps and leaves the date alone; the Enter then stores 10/03.
    press({keys::Enter, keys::ch('-'), keys::ch('-'), keys::Right, keys::ch('-'), keys::Enter});
    EXPECT_EQ(con.beeps(), 2) << "11/03 to 10/03 is allowed, a day and a month before it not";
    EXPECT_EQ(date(3), "10/03/2001");
    EXPECT_EQ(label(3), "D") << "it stays after the first displayed operation";
}

// Typed keys of the date editor: digits, '+' and '-' and other characters as themselves, '<'
// and '>' the arrows Left and Right.
static std::vector<keys::Bytes> dateKeys(const char* typed) {
    std::vector<keys::Bytes> ks;
    // The two arrow signs cannot be typed as themselves this way, so the tables use 'x' where they
    // need a key without effect.
    for (const char* p = typed; *p; ++p)
        ks.push_back(*p == '<' ? keys::Left : *p == '>' ? keys::Right : keys::ch(*p));
    return ks;
}

TEST_F(EditOperationsTest, DateEditorTypedDates) {
    struct Case {
        const char* start;
        const char* typed; // then Enter
        const char* expected;
        int beeps;
        bool closed = true; // the Enter ended the editor (a date that waits refuses it)
    };
    const Case cases[] = {
        {"15/03/2001", "20", "20/03/2001", 0},
        {"15/03/2001", "200401", "20/04/2001", 0}, // two digits of the year, then Enter
        {"15/03/2001", "20042005", "20/04/2005", 0},
        {"15/03/2001", ">>79", "15/03/2079", 0},
        {"15/03/2001", ">>80", "15/03/1980", 0},
        {"15/03/2001", ">>99", "15/03/1999", 0},
        {"15/03/2001", ">>00", "15/03/2000", 0},
        {"15/03/2001", ">>20052007", "15/03/2007", 0}, // a complete year is typed again
        {"15/03/2001", "5", "05/03/2001", 0},          // one digit, completed by Enter
        {"15/03/2001", "5>4", "05/04/2001", 0},        // ... or by an arrow
        {"15/03/2001", "2+", "03/03/2001", 0},         // ... or by a step, which then acts
        {"15/03/2001", "1x8", "18/03/2001", 0},        // a key that does not act changes nothing
        {"15/03/2001", "2004<<<1", "01/04/2001", 0},
        // Parts out of range: refused at once, the part keeps its value and is typed again.
        {"15/03/2001", "00", "15/03/2001", 1},
        {"15/03/2001", "32", "15/03/2001", 1},
        {"15/03/2001", "3228", "28/03/2001", 1},
        {"15/03/2001", ">00", "15/03/2001", 1},
        {"15/03/2001", ">13", "15/03/2001", 1},
        {"15/03/2001", ">>2100", "15/03/2001", 1},
        {"15/03/2001", ">>1979", "15/03/2001", 1},
        {"15/03/2001", ">>198", "15/03/2001", 1, false}, // three digits are no year
        {"15/03/2001", "0", "15/03/2001", 1, false},     // nor a single 0 a day
        // A day that no year gives the month typed: refused, not brought within the month.
        {"31/01/2001", ">02", "31/01/2001", 1},
        {"30/01/2000", ">02", "30/01/2000", 1},
        {"31/05/2001", ">06", "31/05/2001", 1},
        {"30/01/2001", ">04", "30/04/2001", 0},
        // A date that does not exist yet waits for the parts after it ...
        {"15/02/2001", "3103", "31/03/2001", 0},
        {"15/02/2001", "310305", "31/03/2005", 0},
        {"15/03/2001", "290204", "29/02/2004", 0},
        {"15/04/2001", "310607", "31/07/2001", 1}, // a month without the 31st refused meanwhile
        // ... and the year, or a key that acts, refuses it: the date shown goes back to the
        // record's (29/03 was stored on the way), and the key does nothing else.
        {"15/02/2001", "31", "15/02/2001", 1, false},
        {"15/02/2001", "31>", "15/02/2001", 1},
        {"15/02/2001", "31+", "15/02/2001", 1},
        {"15/03/2001", "29022001", "29/03/2001", 2, false},
        {"15/03/2001", "290201", "29/03/2001", 1, false},
        {"29/02/2000", ">>2001", "29/02/2000", 1},
        {"29/02/2000", ">>2004", "29/02/2004", 0},
        {"29/02/2000", ">>01", "29/02/2000", 1, false},
        // Separators end the part being typed and go to the next; right after a part its
        // last digit ended, they are the one between the parts.
        {"15/03/2001", "3/12/2026", "03/12/2026", 0},
        {"15/03/2001", "3/12/26", "03/12/2026", 0},
        {"15/03/2001", "3.12.2026", "03/12/2026", 0},
        {"15/03/2001", "3-12-2026", "03/12/2026", 0},
        {"15/03/2001", "3 12 2026", "03/12/2026", 0},
        {"15/03/2001", "03/12/2026", "03/12/2026", 0},
        {"15/03/2001", "03-12-26", "03/12/2026", 0},
        {"15/03/2001", "03122026", "03/12/2026", 0},
        {"15/03/2001", "3/1/27", "03/01/2027", 0},
        {"15/03/2001", "3/1/2027/", "03/01/2027", 0},
        {"15/03/2027", "29/2/2028", "29/02/2028", 0},   // a date that waits goes on
        {"15/03/2001", "/5", "15/05/2001", 0},          // with nothing typed: as Right
        {"15/03/2001", "-", "14/03/2001", 0},           // "-" with nothing typed: the step
        {"15/03/2001", "31/2", "31/03/2001", 1, false}, // a month no year gives the 31st
        {"15/03/2001", "32/", "15/03/2001", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " typed " + c.typed);
        reset();
        openAccount({Op{c.start, "Loyer", -450.0}});
        select(0, fieldDate);
        std::vector<keys::Bytes> ks = dateKeys(c.typed);
        ks.insert(ks.begin(), keys::Enter);
        ks.push_back(keys::Enter);
        EXPECT_EQ(playOneKey(ks), c.closed);
        EXPECT_EQ(date(0), c.expected);
        EXPECT_EQ(con.beeps(), c.beeps);
        if (!c.closed) continue;
        bool changed = std::string(c.start) != c.expected;
        EXPECT_EQ(entries(), changed ? 1 : 0);
        EXPECT_EQ(account.dirty, changed);
        EXPECT_EQ(text(3, 1, 12), std::string(" ") + c.expected + " ");
    }
}

TEST_F(EditOperationsTest, DateEditorShowsTheDigitsBeingTyped) {
    openAccount({Op{"15/02/2001", "Loyer", -450.0}});
    select(0, fieldDate);
    // Each look runs when the keys before it ran out, inside the editor, and queues the next.
    std::function<void()> yearTyped = [&] {
        // Missing digits show as '_' and keep the part's colors up to column 11. The cursor stands
        // behind the digits typed: the year starts at column 8, two digits are in, hence 10.
        EXPECT_EQ(text(3, 1, 12), " 31/03/20__ ");
        EXPECT_EQ(colors(8, 3) + " " + colors(11, 3) + " " + colors(12, 3), "15/5 15/5 14/1");
        EXPECT_EQ(cursor(), std::make_pair(10, 3));
        EXPECT_EQ(date(0), "31/03/2001") << "the month stored, the year still being typed";
        queueKeys({keys::Escape}); // gives the date back as the editor found it
    };
    std::function<void()> dayTyped = [&] {
        // 31 in February waits, shown but not stored, for the month.
        EXPECT_EQ(text(3, 1, 12), " 31/02/2001 ");
        EXPECT_EQ(colors(2, 3) + " " + colors(5, 3), "14/1 15/5");
        EXPECT_EQ(cursor(), std::make_pair(5, 3));
        EXPECT_EQ(date(0), "15/02/2001");
        // 03 makes the waiting date 31/03, which exists and is stored with the year 2001; 20 is
        // then the first half of a year.
        type("0320");
        // Each look has to install the next one along with the keys it queues, because the
        // following pause must find the look that belongs to it. This one is declared after
        // yearTyped since it refers to it.
        con.atPause = yearTyped;
    };
    // The looks capture by reference and run while press() is still working, so the locals they
    // use are alive. The order is "3", then "31" waiting in February, then "31/03/20", then
    // Escape.
    press({keys::Enter, keys::ch('3')}, [&] {
        EXPECT_EQ(text(3, 1, 12), " 3_/02/2001 ");
        EXPECT_EQ(colors(2, 3) + " " + colors(3, 3) + " " + colors(4, 3), "15/5 15/5 14/1");
        EXPECT_EQ(cursor(), std::make_pair(3, 3));
        EXPECT_EQ(date(0), "15/02/2001") << "nothing stored before the part is complete";
        type("1");
        con.atPause = dayTyped;
    });
    // By now 31/03/2001 had been stored, so this also shows that Escape gives back the date of the
    // opening and not the last one stored.
    EXPECT_EQ(date(0), "15/02/2001");
    EXPECT_EQ(text(3, 1, 12), " 15/02/2001 ");
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(account.dirty);
    EXPECT_TRUE(con.keys.empty());
}

TEST_F(EditOperationsTest, DateEditorTypedDateResortsAndIsRecordedOnce) {
    openAccount({Op{"02/03/2001", "A"}, Op{"05/03/2001", "B"}, Op{"09/03/2001", "C"},
                 Op{"12/03/2001", "D"}});
    select(0, fieldDate);
    queueKeys({keys::Enter});
    type("10");
    press({keys::Enter});
    // A at 10/03 passes B (05/03) and C (09/03) and stops before D (12/03), so it ends at index 2.
    EXPECT_EQ(label(0) + label(1) + label(2) + label(3), "BCAD");
    EXPECT_EQ(view.selected, 2);
    EXPECT_EQ(text(5, 1, 30), " 10/03/2001 │   │ A           ");
    EXPECT_EQ(cursor(), std::make_pair(1, 5));
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(newest().kind, ModificationKind::DateChanged);
    EXPECT_EQ(newest().index, 2);
    EXPECT_EQ(newest().formerIndex, 0);
    EXPECT_EQ(newest().before.day, 2);

    // Typed again, the date it has: nothing recorded.
    queueKeys({keys::Enter});
    type("10");
    press({keys::Enter});
    // The editor weighs the final date against the one it opened on. Typing 10 over 10/03/2001 is
    // no change, however many digits were typed.
    EXPECT_EQ(entries(), 1);

    // Undo brings it back to its place.
    press({keys::AltBackspace});
    EXPECT_EQ(label(0) + label(1) + label(2) + label(3), "ABCD");
    EXPECT_EQ(date(0), "02/03/2001");
}

TEST_F(EditOperationsTest, DateEditorTypedDateStopsAtTheFirstDisplayedOperation) {
    struct Case {
        const char* typed; // on 15/03/2001, then Enter
        const char* expected;
        int beeps;
        bool closed = true;
    };
    // The limit is B, 10/03/2001. "09" would be 09/03/2001, too early, but a later month can still
    // make it right, so it waits: "0904" is stored as 09/04/2001, while in "09032001" the year is
    // refused with one beep and the closing Enter with another. ">>2000" is refused as soon as its
    // fourth digit is typed and leaves nothing waiting, so there the Enter closes the editor.
    const Case cases[] = {
        {"10", "10/03/2001", 0},        // the day of the first displayed operation
        {"09", "15/03/2001", 1, false}, // waits for a later month or year; Enter refuses it
        {"0904", "09/04/2001", 0},       {"0903", "15/03/2001", 1, false},
        {"090302", "09/03/2002", 0},     {"09032001", "15/03/2001", 2, false},
        {">02", "15/03/2001", 1, false}, {">>2000", "15/03/2001", 1},
        {"20", "20/03/2001", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset();
        openAccount(
            {Op{"01/03/2001", "A", 1.0, true}, Op{"10/03/2001", "B"}, Op{"15/03/2001", "C"}}, 1);
        select(2, fieldDate);
        std::vector<keys::Bytes> ks = dateKeys(c.typed);
        ks.insert(ks.begin(), keys::Enter);
        ks.push_back(keys::Enter);
        EXPECT_EQ(playOneKey(ks), c.closed);
        EXPECT_EQ(date(2), c.expected);
        EXPECT_EQ(label(2), "C");
        EXPECT_EQ(con.beeps(), c.beeps);
    }
}

TEST_F(EditOperationsTest, DateEditorTypedOnTheEntryLineCreatesTheOperation) {
    openAccount({Op{"05/03/2001", "A"}, Op{"09/03/2001", "B"}});
    queueKeys({keys::Enter});
    type("070301");
    press({keys::Enter});
    EXPECT_EQ(account.count, 3);
    EXPECT_EQ(date(1), "07/03/2001");
    EXPECT_EQ(label(2), "B");
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(newest().kind, ModificationKind::DateChanged);
    EXPECT_EQ(newest().created, 1);
    // The entry line was index 2, equal to the count before the creation. The operation is created
    // there and then moved to index 1 by its date, and the entry records both steps as one.
    EXPECT_EQ(newest().formerIndex, 2);
    EXPECT_EQ(newest().before.day, 21) << "the entry line started from today";
    EXPECT_EQ(text(25, 59, 64), "3    *");
}

TEST_F(EditOperationsTest, DateEditorOnTheEntryLineCreatesTheOperation) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}});
    press({keys::Enter, keys::Escape});
    EXPECT_EQ(account.count, 1);
    // Index 1 equals the count here, so this reads the slot of the entry line, which is not an
    // operation yet.
    EXPECT_EQ(date(1), "21/12/2024") << "left dated today but still empty";
    EXPECT_EQ(entries(), 0);

    // On the entry line the closing Enter creates the operation even though today's date was left
    // as proposed; on an existing operation the same two keys record nothing.
    press({keys::Enter, keys::Enter});
    EXPECT_EQ(account.count, 2);
    EXPECT_EQ(date(1), "21/12/2024");
    EXPECT_EQ(label(1), "");
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(newest().kind, ModificationKind::DateChanged);
    EXPECT_EQ(newest().created, 1);
    EXPECT_EQ(newest().index, 1);
    EXPECT_EQ(text(4, 1, 12), " 21/12/2024 ");
    EXPECT_EQ(text(4, 70, 80), "   -450.00 ") << "its running balance is that of the one before";
    EXPECT_EQ(colors(70, 3), "15/0") << "the balance above is no longer the last one: redrawn";
    EXPECT_EQ(text(25, 59, 64), "2    *");
}

TEST_F(EditOperationsTest, DateEditorCreationMovesIntoDateOrder) {
    openAccount({Op{"05/03/2001", "A"}, Op{"09/03/2001", "B"}});
    // The console's clock is set between A and B, so the date proposed on the entry line already
    // calls for a move to index 1 without a digit being typed.
    con.day = 7, con.month = 3, con.year = 2001;
    press({keys::Enter, keys::Enter});
    EXPECT_EQ(account.count, 3);
    EXPECT_EQ(label(2), "B");
    EXPECT_EQ(date(1), "07/03/2001");
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(newest().index, 1);
    EXPECT_EQ(newest().formerIndex, 2);
}

TEST_F(EditOperationsTest, DateEditorRefusesACreationWhenTheAccountIsFull) {
    openFull();
    press({keys::Enter});
    // The single Enter that would have opened the editor is refused, before a date could be typed
    // for an operation that has no room.
    EXPECT_EQ(con.beeps(), 1);
    EXPECT_EQ(account.count, maxOperations);
    EXPECT_EQ(entries(), 0);
}

// ---- The day keys -------------------------------------------------------------------------------

TEST_F(EditOperationsTest, DayKeys) {
    struct Case {
        const char* start;
        char key;
        const char* expected;
    };
    // Unlike the steps inside the editor, these keys move by one calendar day and carry into the
    // month and the year: 28/02/2000 goes to the 29th, 28/02/2001 to 01/03. At 01/01/1980 and
    // 31/12/2099 they stop without a beep.
    const Case cases[] = {
        {"31/12/2001", '+', "01/01/2002"}, {"28/02/2000", '+', "29/02/2000"},
        {"29/02/2000", '+', "01/03/2000"}, {"28/02/2001", '+', "01/03/2001"},
        {"30/04/2001", '+', "01/05/2001"}, {"01/03/2000", '-', "29/02/2000"},
        {"01/03/2001", '-', "28/02/2001"}, {"01/01/2002", '-', "31/12/2001"},
        {"01/05/2001", '-', "30/04/2001"}, {"31/12/2099", '+', "31/12/2099"},
        {"01/01/1980", '-', "01/01/1980"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.key);
        reset();
        openAccount({Op{c.start, "Loyer", -450.0}});
        select(0, fieldDate);
        press({keys::ch(c.key)});
        EXPECT_EQ(date(0), c.expected);
        bool changed = std::string(c.start) != c.expected;
        EXPECT_EQ(entries(), changed ? 1 : 0);
        EXPECT_EQ(account.dirty, changed);
        EXPECT_EQ(con.beeps(), 0);
        EXPECT_EQ(text(3, 1, 12), std::string(" ") + c.expected + " ");
    }
}

TEST_F(EditOperationsTest, DayKeysDoNothingOffTheDateOrOnTheEntryLine) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}, Op{"06/03/2001", "Edf", -50.0, true}});
    for (int field : {fieldLabel, fieldAmount}) {
        select(0, field);
        press({keys::ch('+'), keys::ch('-')});
    }
    // Index 2 is the entry line, which holds no operation to step, so both keys are ignored
    // silently.
    select(2, fieldDate);
    press({keys::ch('+'), keys::ch('-')});
    EXPECT_EQ(date(0), "05/03/2001");
    EXPECT_EQ(con.beeps(), 0);
    // The same key on the label of an unpointed operation was silent just before. The beep here
    // means the pointed mark counts before the field does.
    select(1, fieldLabel);
    press({keys::ch('+')});
    EXPECT_EQ(con.beeps(), 1) << "a pointed operation beeps on any field";
    EXPECT_EQ(entries(), 0);
}

TEST_F(EditOperationsTest, DayStepsInPlaceMergeIntoOneEntry) {
    openAccount({Op{"05/03/2001", "A"}, Op{"10/03/2001", "B"}, Op{"20/03/2001", "C"}});
    select(1, fieldDate);
    press({keys::ch('+'), keys::ch('+'), keys::ch('+')});
    EXPECT_EQ(date(1), "13/03/2001");
    // The three steps keep B between A and C, so they share one entry whose former date is that of
    // the first step, 10/03. A single undo therefore takes them all back and leaves the account as
    // it was opened.
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(newest().before.day, 10);
    press({keys::AltBackspace});
    EXPECT_EQ(date(1), "10/03/2001");
    EXPECT_FALSE(account.dirty);
}

TEST_F(EditOperationsTest, DayStepThatMovesAlwaysRecords) {
    openAccount({Op{"05/03/2001", "A"}, Op{"05/03/2001", "B", 5.0}, Op{"08/03/2001", "C"},
                 Op{"08/03/2001", "D"}});
    select(1, fieldAmount);
    // This Delete records an entry of its own. The first day step cannot merge into it and opens a
    // second one, which is why the count goes to 2.
    press({keys::Delete, keys::Left, keys::Left}); // an entry of another kind first
    press({keys::ch('+')});
    EXPECT_EQ(label(1) + label(2), "BC") << "06/03: no move";
    EXPECT_EQ(entries(), 2);
    press({keys::ch('+')});
    EXPECT_EQ(entries(), 2) << "merged";
    press({keys::ch('-'), keys::ch('-')});
    EXPECT_EQ(label(0) + label(1), "AB") << "back to 05/03: it stays after A";
    // B has its first date again, but the merged entry is kept and not dropped, so the count stays
    // at 2.
    EXPECT_EQ(entries(), 2);
    press({keys::ch('-')});
    EXPECT_EQ(label(0) + label(1), "BA") << "04/03 moves it before A";
    EXPECT_EQ(view.selected, 0);
    // The step to 04/03 changes B's place from 1 to 0. It gets its own entry, since the merged one
    // describes steps made in place and undo needs the former index to put B back after A.
    EXPECT_EQ(entries(), 3);
    EXPECT_EQ(newest().formerIndex, 1);
    EXPECT_EQ(newest().index, 0);
    EXPECT_EQ(cursor(), std::make_pair(1, 3));
}

TEST_F(EditOperationsTest, MinusRefusedBeforeTheFirstDisplayedOperation) {
    openAccount({Op{"01/03/2001", "A", 1.0, true}, Op{"10/03/2001", "B"}, Op{"10/03/2001", "C"},
                 Op{"11/03/2001", "D"}},
                1);
    select(2, fieldDate);
    // C has the date of B, the first displayed operation, so one day less would put it above B:
    // refused with a beep. D at 11/03 has one day to give and stays behind C, being of an equal
    // date then.
    press({keys::ch('-')});
    EXPECT_EQ(con.beeps(), 1);
    EXPECT_EQ(date(2), "10/03/2001");
    EXPECT_EQ(entries(), 0);
    select(3, fieldDate);
    press({keys::ch('-')});
    EXPECT_EQ(date(3), "10/03/2001");
    EXPECT_EQ(label(3), "D");
    EXPECT_EQ(con.beeps(), 1);
}

TEST_F(EditOperationsTest, MinusRedrawsTheMonthMarks) {
    openAccount({Op{"28/02/2001", "A"}, Op{"01/03/2001", "B"}});
    select(1, fieldDate);
    // The separator at column 13 is drawn as a crossing on a row whose month differs from that of
    // the row above. Once B is at 28/02 the two rows share February and the mark must go, though
    // no operation moved.
    EXPECT_EQ(text(4, 13, 13), "╪");
    press({keys::ch('-')});
    EXPECT_EQ(text(4, 13, 13), "│");
    EXPECT_EQ(colors(70, 3), "3/0") << "A is no longer the last of its month";
}

TEST_F(EditOperationsTest, MergedStepAfterASaveKeepsTheAccountChanged) {
    openAccount({Op{"05/03/2001", "A"}, Op{"10/03/2001", "B"}, Op{"20/03/2001", "C"}});
    select(1, fieldDate);
    press({keys::ch('+')});
    // The file now holds 11/03 and the next step makes it 12/03. Undoing the pointing must not
    // pass for a return to the saved state, which would happen if that step were merged into the
    // entry made before the save without the log taking note.
    noteAccountSaved(); // as F2 does
    account.dirty = false;
    press({keys::ch('+'), keys::ch('p'), keys::AltBackspace});
    EXPECT_EQ(date(1), "12/03/2001");
    EXPECT_TRUE(account.dirty) << "the file holds 11/03";
}

// ---- The label editor ---------------------------------------------------------------------------

TEST_F(EditOperationsTest, LabelEditorChangesAndRecords) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}});
    select(0, fieldLabel);
    press({keys::Enter});
    // While it is open the editor covers columns 18 to 44 without the leading space of the closed
    // cell, and the cursor starts behind the text: 18 + 5 letters = 23.
    EXPECT_EQ(text(3, 18, 44), "Loyer" + std::string(22, ' '));
    EXPECT_EQ(colors(18, 3), "14/1");
    EXPECT_EQ(cursor(), std::make_pair(23, 3));
    // The first \r opens the editor and the last closes it. What is typed between goes to the end
    // of the label, giving "Loyer mars".
    type("\r mars\r");
    press({});
    EXPECT_EQ(label(0), "Loyer mars");
    EXPECT_EQ(text(3, 18, 44), " Loyer mars" + std::string(16, ' '));
    EXPECT_EQ(colors(18, 3), "15/5");
    EXPECT_EQ(cursor(), std::make_pair(18, 3));
    EXPECT_TRUE(account.dirty);
    EXPECT_EQ(newest().kind, ModificationKind::LabelChanged);
    EXPECT_EQ(newest().created, 0);
    EXPECT_STREQ(newest().before.label, "Loyer");
    EXPECT_EQ(text(25, 70, 72), "1  ");
}

TEST_F(EditOperationsTest, LabelEditorUnchangedOrEscapeRecordsNothing) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}});
    select(0, fieldLabel);
    type("\r\rxyz\x1b");
    press({});
    EXPECT_EQ(label(0), "Loyer");
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(account.dirty);
}

TEST_F(EditOperationsTest, LabelOfAPointedOperationCanBeRetyped) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0, true}});
    select(0, fieldLabel);
    press({keys::Enter, keys::Backspace, keys::Enter});
    EXPECT_EQ(label(0), "Loye");
    EXPECT_EQ(con.beeps(), 0);
    // Pointing locks the date and the amount but not the label, so each of these two Enters beeps
    // once and opens nothing.
    for (int field : {fieldDate, fieldAmount}) {
        select(0, field);
        press({keys::Enter});
    }
    EXPECT_EQ(con.beeps(), 2);
}

TEST_F(EditOperationsTest, LabelEditorOnTheEntryLineCreates) {
    // Only a creation through the date editor looks for the operation's place. Created by its
    // label, the new one is dated 21/12/2024 yet stays behind this one of 2025, so code that walks
    // the operations cannot count on dates in order.
    openAccount({Op{"05/03/2025", "Futur", -10.0}}); // dated after today
    press({keys::Right, keys::Enter, keys::Enter});
    EXPECT_EQ(account.count, 2);
    EXPECT_EQ(label(1), "");
    EXPECT_EQ(date(1), "21/12/2024");
    EXPECT_EQ(+account.operations[1].amount, 0.0);
    EXPECT_EQ(label(0), "Futur") << "the new operation stays at the end";
    EXPECT_EQ(newest().kind, ModificationKind::LabelChanged);
    EXPECT_EQ(newest().created, 1);
    EXPECT_STREQ(newest().before.label, "");
    EXPECT_EQ(text(4, 1, 12), " 21/12/2024 ");
    EXPECT_EQ(text(4, 70, 80), "    -10.00 ");
    EXPECT_EQ(text(25, 51, 55), "    2");

    press({keys::Down, keys::Enter, keys::Escape});
    EXPECT_EQ(account.count, 2) << "Escape creates nothing";
    EXPECT_EQ(entries(), 1);
}

TEST_F(EditOperationsTest, LabelEditorRefusesACreationWhenTheAccountIsFull) {
    openFull();
    view.selectedField = fieldLabel;
    press({keys::Enter});
    EXPECT_EQ(con.beeps(), 1);
    EXPECT_EQ(account.count, maxOperations);
    // The slot at index maxOperations is that of the entry line, past the last operation; the
    // refused creation must leave it empty.
    EXPECT_STREQ(account.operations[maxOperations].label, "");
}

TEST_F(EditOperationsTest, LabelAgainstAnotherFormerLabel) {
    openAccount({Op{"05/03/2001", "Loyer", -450.0}});
    select(0, fieldLabel);
    char former[sizeof Operation::label] = "Loyer"; // a whole label slot, as callers pass
    std::snprintf(account.operations[0].label, 29, "CB: ");
    // The Enter accepts "CB: " as it stands. Compared with the text the editor opened on, nothing
    // changed; compared with the label passed in, it did, so the call answers 1 and the entry
    // holds "Loyer" for undo to give back.
    con.queue({13});
    EXPECT_EQ(editLabelAgainst(former), 1);
    EXPECT_EQ(entries(), 1) << "CB: differs from the former label";
    EXPECT_STREQ(newest().before.label, "Loyer");
    EXPECT_TRUE(account.dirty);
}

// ---- The amount editor --------------------------------------------------------------------------

TEST_F(EditOperationsTest, AmountEditorReadsTheTypedNumber) {
    struct Case {
        bool euros;
        const char* typed;
        double stored; // francs; 50 when refused
        bool recorded;
    };
    const Case cases[] = {
        {false, "1523,47", 1523.47, true},
        {false, "1 523,47", 1523.47, true},
        {false, "1523.47", 1523.47, true},
        {false, "-45,2", -45.2, true},
        {false, "  12 ", 12.0, true},
        {false, "+5", 5.0, true},
        {false, ",5", 0.5, true},
        {false, "", 0.0, true}, // the field emptied: 0
        {false, "-0", 0.0, true},
        {false, "-9999999,99", -9999999.99, true},
        // The spaces between groups do not count towards the 11 characters: every amount the
        // register holds can be written grouped.
        {false, "9 999 999,99", 9999999.99, true},
        {false, "-9 999 999,99", -9999999.99, true},
        {false, "1 234 567,89", 1234567.89, true},
        {false, "-1 234 567,89", -1234567.89, true},
        {false, "10000000", 50.0, false}, // out of range: refused without a sound
        {false, "50", 50.0, false},       // the same amount
        {false, "50,00", 50.0, false},
        {true, "10", 10 * euroRate, true},
        {true, "1 523,47", 1523.47 * euroRate, true},
        {true, "-45,2", -45.2 * euroRate, true},
        {true, "1524490", 1524490 * euroRate, true},
        {true, "1 524 490,16", 1524490.16 * euroRate, true},
        {true, "-1 524 490,16", -1524490.16 * euroRate, true},
        {true, "1524491", 50.0, false}, // more than 9999999.99 francs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.euros ? "euros " : "francs ") + '"' + c.typed + '"');
        reset();
        view.currency = c.euros ? 1 : 0;
        openAccount({Op{"05/03/2001", "Loyer", 50.0}});
        select(0, fieldAmount);
        type("\r" + std::string(8, '\b') + c.typed + "\r"); // the starting text erased
        press({});
        EXPECT_EQ(+account.operations[0].amount, c.stored);
        if (c.stored == 0.0) {
            EXPECT_FALSE(std::signbit(account.operations[0].amount)) << "no -0";
        }
        EXPECT_EQ(entries(), c.recorded ? 1 : 0);
        EXPECT_EQ(account.dirty, c.recorded);
        EXPECT_EQ(con.beeps(), 0);
        EXPECT_EQ(text(3, 57, 57), "│");
        EXPECT_EQ(colors(57, 3), "7/0");
    }
}

// A text that is not a number, or has more than two decimals, is never read as part of it:
// Enter beeps and the editor stays open on the text as typed, the cursor where it was; Escape
// then gives the amount back.
TEST_F(EditOperationsTest, AmountEditorRefusesWhatIsNotANumber) {
    const char* const texts[] = {"12a",  "1,2,3", "--5",    "1 2 3,4 5", "1e5",        "nan",
                                 "0x1A", "-",     "12,345", "0,001",     "9999999.991"};
    for (bool euros : {false, true})
        for (const char* typed : texts) {
            SCOPED_TRACE(std::string(euros ? "euros " : "francs ") + '"' + typed + '"');
            reset();
            view.currency = euros ? 1 : 0;
            openAccount({Op{"05/03/2001", "Loyer", 50.0}});
            select(0, fieldAmount);
            const std::string shown = text(3, 46, 68);
            type("\r" + std::string(8, '\b') + typed);
            const int length = static_cast<int>(std::strlen(typed));
            queueKeys({keys::Left, keys::Enter});
            press({}, [&] {
                EXPECT_EQ(con.beeps(), 1);
                EXPECT_EQ(text(3, 46, 45 + length), typed);
                EXPECT_EQ(colors(46, 3), "14/1") << "still the editor";
                EXPECT_EQ(cursor(), std::make_pair(45 + length, 3));
                queueKeys({keys::Escape});
            });
            EXPECT_EQ(+account.operations[0].amount, 50.0);
            EXPECT_EQ(entries(), 0);
            EXPECT_FALSE(account.dirty);
            EXPECT_EQ(text(3, 46, 68), shown);
        }

    // Put right, the same text is taken.
    reset();
    openAccount({Op{"05/03/2001", "Loyer", 50.0}});
    select(0, fieldAmount);
    type("\r\b\b12a\r\b\r");
    press({});
    EXPECT_EQ(con.beeps(), 1);
    EXPECT_EQ(+account.operations[0].amount, 12.0);
    EXPECT_EQ(entries(), 1);
}

TEST_F(EditOperationsTest, AmountEditorShowsTheAmountInItsCells) {
    openAccount({Op{"05/03/2001", "Loyer", 50.0}, Op{"06/03/2001", "Edf", -20.0}});
    select(0, fieldAmount);
    press({keys::Enter});
    EXPECT_EQ(text(3, 46, 68), "50" + std::string(21, ' ')) << "over the separator at 57";
    EXPECT_EQ(colors(57, 3), "14/1");
    type("\r\b\b-450\r");
    press({});
    // A negative amount is shown without its sign in columns 46 to 56, a positive one in 58 to 68;
    // the column alone tells the sign once the editor is closed.
    EXPECT_EQ(text(3, 46, 68), "    450.00 │           ");
    EXPECT_EQ(colors(46, 3), "15/5");
    EXPECT_EQ(text(3, 70, 80), "   -450.00 ");
    // A changed amount shifts the running balance of each later row too, here -450 - 20, so
    // redrawing the edited row alone would leave this one out of date.
    EXPECT_EQ(text(4, 70, 80), "   -470.00 ") << "the window was redrawn";
    EXPECT_EQ(text(1, 14, 23), "-470.00   ");
    EXPECT_EQ(newest().kind, ModificationKind::AmountChanged);
    EXPECT_EQ(+newest().before.amount, 50.0);
    EXPECT_EQ(cursor(), std::make_pair(46, 3));

    press({keys::Enter, keys::Escape});
    EXPECT_EQ(text(3, 46, 68), "    450.00 │           ") << "Escape redraws the old amount";
    EXPECT_EQ(cursor(), std::make_pair(46, 3));
}

TEST_F(EditOperationsTest, AmountEditorOnTheEntryLine) {
    openAccount({Op{"05/03/2001", "Loyer", 50.0}});
    // Two Enters on the date or the label of the entry line create an operation; on the amount
    // they do not, because an empty text is 0, the amount the entry line already has.
    press({keys::Right, keys::Right, keys::Enter, keys::Enter});
    EXPECT_EQ(account.count, 1) << "an empty amount creates nothing";
    EXPECT_EQ(entries(), 0);
    type("\r-12.5\r");
    press({});
    EXPECT_EQ(account.count, 2);
    EXPECT_EQ(date(1), "21/12/2024");
    EXPECT_EQ(label(1), "");
    EXPECT_EQ(+account.operations[1].amount, -12.5);
    EXPECT_EQ(newest().created, 1);
    EXPECT_EQ(newest().index, 1);
    EXPECT_EQ(text(4, 46, 56), "     12.50 ");
    EXPECT_EQ(view.selected, 1);
}

TEST_F(EditOperationsTest, AmountEditorRefusesACreationWhenTheAccountIsFull) {
    openFull();
    view.selectedField = fieldAmount;
    press({keys::Enter});
    EXPECT_EQ(con.beeps(), 1);
    EXPECT_EQ(account.count, maxOperations);
    EXPECT_EQ(+account.operations[maxOperations].amount, 0.0);
}

// The editor opens on the amount as the cells show it, with a decimal comma, to the cent in
// euros; Enter on that text, or on the value typed again (written as it likes), keeps the amount
// in francs exactly as it was, records nothing and changes no byte: 15,24 retyped in euros for
// 100 F keeps 100 F, not the 99.97 F of 15.24 €.
TEST_F(EditOperationsTest, AmountEditorOpensOnTheShownAmountAndKeepsItUnchanged) {
    struct Case {
        bool euros;
        double francs;
        const char* opening;
        const char* retyped;
    };
    const Case cases[] = {
        {true, 100.0, "15,24", "15,24"},
        {true, 100.0, "15,24", " 15.24 "},
        {true, -100.0, "-15,24", "-15,24"},
        {true, 65.5957, "10", "10,00"},
        {true, 50.0, "7,62", "7,62"},
        {true, 0.01, "", "0"},
        {true, 9999999.99, "1524490,17", "1 524 490,17"},
        {false, 100.0, "100", "100,00"},
        {false, -12.5, "-12,5", "-12,50"},
        {false, 1234.5, "1234,5", "1 234,5"},
        {false, 0.1 + 0.2, "0,3", "0,3"},
        {false, 99.9678468, "99,9678468", "99,9678468"},
    };
    std::vector<unsigned char> before(10 + 44 * operationSlots), after(before.size());
    for (const Case& c : cases)
        for (bool retype : {false, true}) {
            SCOPED_TRACE(std::string(c.opening) +
                         (retype ? " retyped " + std::string(c.retyped) : ""));
            reset();
            view.currency = c.euros ? 1 : 0;
            openAccount({Op{"05/03/2001", "Loyer", c.francs}});
            select(0, fieldAmount);
            const unsigned long size = accountImage(before.data());
            queueKeys({keys::Enter});
            press({}, [&] {
                EXPECT_EQ(text(3, 46, 56), (c.opening + std::string(11, ' ')).substr(0, 11));
                EXPECT_EQ(cursor(),
                          std::make_pair(46 + static_cast<int>(std::strlen(c.opening)), 3));
                if (retype) type(std::string(16, '\b') + c.retyped);
                queueKeys({keys::Enter});
            });
            EXPECT_EQ(+account.operations[0].amount, c.francs);
            EXPECT_EQ(entries(), 0);
            EXPECT_FALSE(account.dirty);
            EXPECT_EQ(con.beeps(), 0);
            ASSERT_EQ(accountImage(after.data()), size);
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + size, after.begin()));
        }
}

// What a terminal sends, typed or pasted, through its decoder, into the amount editor: every
// minus and dash is the minus of a debit, the spaces of typography group digits, a paste ends at
// its first line end or tab (what follows refused, with the beep), and a character that no
// table holds is refused with the beep, never dropped without a word.
TEST_F(EditOperationsTest, AmountEditorReadsWhatATerminalTypesOrPastes) {
    struct Case {
        const char* what;
        std::string utf8;
        bool pasted;
        double stored;
        int beeps;
    };
    const std::string minus = "\xe2\x88\x92", smallMinus = "\xef\xb9\xa3",
                      wideMinus = "\xef\xbc\x8d", enDash = "\xe2\x80\x93", emDash = "\xe2\x80\x94",
                      hyphen = "\xe2\x80\x90", narrowSpace = "\xe2\x80\xaf",
                      thinSpace = "\xe2\x80\x89";
    const Case cases[] = {
        {"minus sign", minus + "45,90", false, -45.90, 0},
        {"small hyphen-minus", smallMinus + "45,90", false, -45.90, 0},
        {"fullwidth hyphen-minus", wideMinus + "45,90", false, -45.90, 0},
        {"en dash", enDash + "45,90", false, -45.90, 0},
        {"em dash", emDash + "45,90", false, -45.90, 0},
        {"hyphen", hyphen + "45,90", false, -45.90, 0},
        {"minus sign, pasted", minus + "45,90", true, -45.90, 0},
        {"grouped with narrow no-break spaces", "-1" + narrowSpace + "234" + narrowSpace + "567,89",
         true, -1234567.89, 0},
        {"grouped with thin spaces", "9" + thinSpace + "999" + thinSpace + "999,99", false,
         9999999.99, 0},
        {"two lines pasted", "100\n200", true, 100.0, 1},
        {"a row pasted", "45\t90", true, 45.0, 1},
        {"a line and its end", "100,50\r\n", true, 100.5, 0},
        {"an emoji typed", "45\xf0\x9f\x98\x80", false, 45.0, 1},
        {"an emoji pasted",
         "45\xf0\x9f\x98\x80"
         "6",
         true, 45.0, 1},
        {"a letter typed", "45\xc3\xa9", false, 45.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        openAccount({Op{"05/03/2001", "Loyer", 50.0}});
        select(0, fieldAmount);
        type("\r\b\b");
        for (int b : throughDecoder(c.utf8, c.pasted))
            con.keys.push_back(b);
        type("\r");
        press({});
        EXPECT_DOUBLE_EQ(+account.operations[0].amount, c.stored);
        EXPECT_EQ(con.beeps(), c.beeps);
        EXPECT_EQ(entries(), 1);
    }
}

// The label and date editors read what a terminal sends as the amount editor does: dashes as
// "-", a paste up to its first line end or tab, a character no table holds refused with the
// beep.
TEST_F(EditOperationsTest, LabelAndDateEditorsReadWhatATerminalTypesOrPastes) {
    struct Case {
        const char* what;
        int field;
        std::string utf8;
        bool pasted;
        const char* stored; // the label, or the date
        int beeps;
    };
    const Case cases[] = {
        {"minus sign in a label", fieldLabel,
         "a\xe2\x88\x92"
         "b",
         false, "a-b", 0},
        {"dashes pasted in a label", fieldLabel, "Aller\xe2\x80\x94retour", true, "Aller-retour",
         0},
        {"an emoji typed in a label", fieldLabel, "Caf\xc3\xa9 \xe2\x98\x95", false, "Café ", 1},
        {"an emoji pasted in a label", fieldLabel, "Caf\xc3\xa9 \xe2\x98\x95 Paris", true, "Café ",
         1},
        {"two lines pasted in a label", fieldLabel, "12 rue Haute\n75001 Paris", true,
         "12 rue Haute", 1},
        {"a date pasted", fieldDate, "03/12/2026\r\n", true, "03/12/2026", 0},
        {"a date and more pasted", fieldDate, "3/12/26\tLoyer", true, "03/12/2026", 1},
        {"a date with dashes pasted", fieldDate,
         "3\xe2\x80\x93"
         "12\xe2\x80\x93"
         "2026",
         true, "03/12/2026", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        openAccount({Op{"05/03/2001", "", -450.0}});
        select(0, c.field);
        type("\r");
        for (int b : throughDecoder(c.utf8, c.pasted))
            con.keys.push_back(b);
        type("\r");
        press({});
        EXPECT_EQ(c.field == fieldLabel ? label(0) : date(0), c.stored);
        EXPECT_EQ(con.beeps(), c.beeps);
    }
}

TEST_F(EditOperationsTest, AmountEditorInEurosStoresFrancs) {
    view.currency = 1;
    openAccount({Op{"05/03/2001", "Loyer", 100.0}, Op{"06/03/2001", "Edf", 0.0}});
    select(0, fieldAmount);
    type("\r,25\r"); // 15.24 becomes 15.24,25: not a number
    press({});
    EXPECT_EQ(con.beeps(), 1);
    // Escape leaves the refused text. The editor then opens on 15.24 again, the backspace takes
    // off the 4 and the 3 makes it 15.23.
    type("\x1b\r\b3\r");
    press({});
    EXPECT_EQ(+account.operations[0].amount, 15.23 * euroRate);
    EXPECT_EQ(text(3, 58, 68), "     15.23 ");
    EXPECT_EQ(entries(), 1);

    select(1, fieldAmount);
    type("\r10\r");
    press({});
    EXPECT_DOUBLE_EQ(account.operations[1].amount, 65.5957);
    EXPECT_EQ(text(4, 58, 68), "     10.00 ");
}

TEST_F(EditOperationsTest, AmountOfAMarkedOperationFollowsInTheMarkedSum) {
    openAccount(
        {Op{"05/03/2001", "Loyer", 50.0, false, true}, Op{"06/03/2001", "Edf", 8.0, false, true}});
    ASSERT_EQ(account.markedSum, 58.0);
    select(0, fieldAmount);
    type("\r\b\b20\r");
    press({});
    // The operation stays marked, so the sum has to lose its former amount and gain the new one:
    // 58 - 50 + 20.
    EXPECT_EQ(account.markedSum, 28.0);
    EXPECT_EQ(account.markedCount, 2);
    EXPECT_EQ(text(25, 39, 48), "28.00     ");
}

// Enter on an unchanged date moves nothing, even where a creation left the order broken: an
// unrecorded move would leave the account unlike its file with no "*".
TEST_F(EditOperationsTest, DateEditorUnchangedDateMovesNothing) {
    openAccount({{"05/03/2001", "A"}, {"09/03/2001", "B"}, {"01/03/2001", "C"}});
    select(2);
    // C is at the end although its date is the earliest. Looking for its place would carry it to
    // index 0, so the editor has to check whether the date changed before it sorts.
    press({keys::Enter, keys::Enter});
    EXPECT_EQ(label(2), "C");
    EXPECT_EQ(view.selected, 2);
    EXPECT_FALSE(account.dirty);
    EXPECT_EQ(entries(), 0);
}

// Where a creation broke the date order, a day step may find later dates ahead of the
// operation: it stops at the first displayed one and the selection stays in view.
TEST_F(EditOperationsTest, DayStepNeverMovesAboveTheFirstDisplayedOperation) {
    openAccount({{"29/11/2024", "A", 1, true},
                 {"29/11/2024", "B", 2, true},
                 {"27/11/2024", "C"},
                 {"30/11/2024", "D"}},
                2);
    select(2);
    // C becomes 28/11, still earlier than the 29/11 of A and B. A search guided by dates alone
    // would take it to index 0, among the hidden operations; the first displayed index ends the
    // search instead.
    press({keys::ch('+')});
    EXPECT_EQ(account.displayFrom, 2);
    EXPECT_EQ(view.selected, 2);
    EXPECT_EQ(label(2), "C");
    EXPECT_EQ(date(2), "28/11/2024");
}

namespace {

class DateEditRedrawTest : public RegisterTest {};

// A date moved into another month without moving the operation: the month marks of its row
// and of the next, and the month-end colors of the row above and its own, follow.
TEST_F(DateEditRedrawTest, MonthMarksAndColorsFollowADateEditInPlace) {
    openAccount({{"01/11/2001", "Novembre", 10.0},
                 {"15/12/2001", "Decembre", 20.0},
                 {"20/12/2001", "Decembre aussi", 30.0}});
    select(1, fieldDate);
    // The month goes from 12 to 11 and the 15th stays, so the operation keeps index 1 and no move
    // forces a redraw. Its month, however, decides marks and colors on three rows.
    playOneKey({keys::Enter, keys::Right, keys::ch('-'), keys::Enter});
    ASSERT_EQ(date(1), "15/11/2001");
    EXPECT_EQ(text(4, 13, 13), "│") << "same month as the row above";
    EXPECT_EQ(text(5, 13, 13), "╪") << "the first of December now";
    EXPECT_EQ(text(5, 69, 69), "╪");
    EXPECT_EQ(fg(75, 3), ViewColors.realForeground[0]) << "no longer the last of its month";
    EXPECT_EQ(fg(75, 4), ViewColors.monthEndForeground[0]);
    // The snapshot has to be taken before the full redraw, which overwrites what the edit drew.
    // The two then differ in any cell that the partial redraw forgot.
    Screen edited = snapshot();
    redrawRegister();
    EXPECT_EQ(edited, snapshot()) << "the screen is what a fresh redraw draws";
}

} // namespace
