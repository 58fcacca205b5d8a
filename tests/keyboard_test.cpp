// readKey: the DOS byte pairs into KeyCodes and modifiers.
#include "fixture.h"

using ReadKey = RegisterTest;

// Each row queues the bytes of one key and expects a single readKey() to use them all. A leading 0
// marks an extended key whose second byte selects it: {0, 18} gives 69 ('E') with alt, while {18}
// alone stays 18 with ctrl. Not every low byte counts as Ctrl: {4} keeps both modifiers false.
TEST_F(ReadKey, Table) {
    struct Case {
        std::vector<int> bytes;
        int key;
        bool ctrl, alt;
    } cases[] = {
        {{13}, 13, false, false},
        {{10}, 13, true, false},
        {{8}, 8, false, false},
        {{0, 14}, 8, false, true},
        {{'E'}, 69, false, false},
        {{0, 18}, 69, false, true},
        {{'e'}, 101, false, false},
        {{'+'}, 43, false, false},
        {{0, 78}, 43, false, true},
        {{0, 74}, 45, false, true},
        {{0, 72}, 301, false, false},
        {{0, 141}, 301, true, false},
        {{0, 152}, 301, false, true},
        {{0, 80}, 300, false, false},
        {{0, 145}, 300, true, false},
        {{0, 160}, 300, false, true},
        {{16}, 16, true, false},
        {{4}, 4, false, false},
        {{12}, 12, true, false},
        {{18}, 18, true, false},
        {{21}, 21, true, false},
        {{0, 48}, 198, false, true},
        {{0, 50}, 159, false, true},
        {{198}, 198, false, false},
        {{159}, 159, false, false},
        {{0, 59}, 304, false, false},
        {{0, 68}, 313, false, false},
        {{0, 133}, 314, false, false},
        {{0, 134}, 315, false, false},
        {{0, 71}, 318, false, false},
        {{0, 79}, 319, false, false},
        {{0, 73}, 320, false, false},
        {{0, 81}, 321, false, false},
        {{0, 82}, 316, false, false},
        {{0, 83}, 317, false, false},
        {{0, 147}, 317, true, false},
        {{0, 75}, 302, false, false},
        {{0, 77}, 303, false, false},
        {{0, 22}, 85, false, true},
        {{0, 45}, 88, false, true},
        // Unlisted extended keys act as the character of their scan code.
        {{0, 32}, 32, false, false},
        {{0, 112}, 112, false, false},
        {{0, 97}, 97, false, false},
        {{0, 15}, 15, false, false},
        {{0, 16}, 16, false, false},
    };
    for (const Case& c : cases) {
        // assign replaces the queue, so bytes left by a failing row cannot shift the rows after
        // it.
        con.keys.assign(c.bytes.begin(), c.bytes.end());
        int key = readKey();
        // The last byte labels a failure, since the first is 0 for every pair; {18} and {0, 18}
        // therefore print the same number.
        EXPECT_EQ(key, c.key) << c.bytes.back();
        EXPECT_EQ(modifiers.ctrl, c.ctrl) << c.bytes.back();
        EXPECT_EQ(modifiers.alt, c.alt) << c.bytes.back();
        // A scan code left in the queue would be read as a key of its own by the next call.
        EXPECT_TRUE(con.keys.empty());
    }
}

// Alt+E then a plain 'a', queued together: the second readKey() must clear the alt set by the
// first, or the letter would pass for Alt+A.
TEST_F(ReadKey, ModifiersDescribeOnlyTheLastKey) {
    con.queue({0, 18, 'a'});
    readKey();
    EXPECT_TRUE(modifiers.alt);
    EXPECT_EQ(readKey(), 'a');
    EXPECT_FALSE(modifiers.alt);
    EXPECT_FALSE(modifiers.ctrl);
}
