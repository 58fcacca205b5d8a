// What the environment says of the terminal: its character set and whether its type can
// address the cursor; and who holds an account's lock.
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/terminal_type.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// An empty variable counts as unset: with LC_ALL and LC_CTYPE both "", LANG decides. A locale
// without an encoding still gets a set where one is expected for it, Latin-1 for fr_FR and Latin-9
// once @euro is added, while ru_RU is reported as unknown.
TEST(TerminalCharset, FromTheLocaleVariables) {
    struct Case {
        const char *lcAll, *lcCtype, *lang;
        bool known;
        Charset charset;
    } cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", true, Charset::utf8},
        {nullptr, nullptr, "C.utf8", true, Charset::utf8},
        {"", "", "fr_FR.ISO-8859-15", true, Charset::latin9},
        {nullptr, nullptr, "fr_FR.iso885915@euro", true, Charset::latin9},
        {nullptr, nullptr, "fr_FR@euro", true, Charset::latin9},
        {nullptr, nullptr, "fr_FR", true, Charset::latin1},
        {nullptr, nullptr, "de_DE.ISO8859-1", true, Charset::latin1},
        {nullptr, nullptr, "fr_FR.CP1252", true, Charset::windows1252},
        {nullptr, nullptr, nullptr, true, Charset::ascii},
        {nullptr, nullptr, "C", true, Charset::ascii},
        {nullptr, nullptr, "POSIX", true, Charset::ascii},
        {"fr_FR.UTF-8", "C", "C", true, Charset::utf8},     // LC_ALL first
        {nullptr, "fr_FR.UTF-8", "C", true, Charset::utf8}, // then LC_CTYPE
        {nullptr, nullptr, "ja_JP.EUC-JP", false, Charset::ascii},
        {nullptr, nullptr, "ru_RU", false, Charset::ascii},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        Charset charset = Charset::ascii;
        char name[64];
        EXPECT_EQ(charsetFromLocale(c.lcAll, c.lcCtype, c.lang, charset, name, sizeof name),
                  c.known);
        // For an unknown locale only the return value counts; the ascii in those rows just fills
        // the column and is never compared.
        if (c.known) { EXPECT_EQ(charset, c.charset); }
    }
}

// The two directions signal a miss differently: eightBitByte gives -1 when the set has no byte for
// the character, eightBitCharacter gives 0 when the byte stands for no printable character.
TEST(TerminalCharset, EightBitSetsAndTheirFallbacks) {
    EXPECT_EQ(eightBitByte(Charset::latin9, U'é'), 0xE9);
    EXPECT_EQ(eightBitByte(Charset::latin9, U'€'), 0xA4);
    EXPECT_EQ(eightBitByte(Charset::latin1, U'€'), -1);
    EXPECT_EQ(eightBitByte(Charset::windows1252, U'€'), 0x80);
    EXPECT_EQ(eightBitByte(Charset::latin9, U'½'), -1) << "Latin-9 put œ there";
    EXPECT_EQ(eightBitByte(Charset::ascii, U'é'), -1);
    EXPECT_EQ(eightBitCharacter(Charset::latin1, 0x85), 0u) << "a C1 control";
    EXPECT_EQ(cp437::asciiFallback(U'é'), 'e');
    EXPECT_EQ(cp437::asciiFallback(U'│'), '|');
    EXPECT_EQ(cp437::asciiFallback(U'═'), '=');
    // A crossing whose horizontal stroke is double falls back to '=', like the plain double line,
    // while the single crossing below becomes '+'.
    EXPECT_EQ(cp437::asciiFallback(U'╪'), '=');
    EXPECT_EQ(cp437::asciiFallback(U'┼'), '+');
    EXPECT_EQ(cp437::asciiFallback(U'☺'), '?');
}

// A compiled terminfo entry: the header, names, booleans, numbers, string offsets, table.
std::vector<unsigned char> entry(int strings, int cupOffset, bool wideNumbers = false) {
    std::vector<unsigned char> e;
    // Appends the low 16 bits, low byte first, so the offsets -1 (absent) and -2 (cancelled) are
    // stored as FF FF and FE FF.
    auto put = [&e](int v) {
        e.push_back(static_cast<unsigned char>(v & 0xFF));
        e.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    };
    const char names[] = "test|a test";
    // The counts must agree with the bytes appended below: 12 bytes of names with their final NUL,
    // one boolean, two numbers, the given count of string offsets and a table of 8 bytes. The
    // first value tells the reader whether numbers take 16 or 32 bits.
    put(wideNumbers ? 01036 : 0432), put(sizeof names), put(1), put(2), put(strings), put(8);
    e.insert(e.end(), names, names + sizeof names);
    e.push_back(1); // one boolean; the numbers start on an even byte
    // 12 bytes of header, 12 of names and one boolean make 25, so one byte of padding puts the
    // numbers at 26.
    if (e.size() % 2) e.push_back(0);
    for (int i = 0; i < 2 * (wideNumbers ? 4 : 2); ++i)
        e.push_back(0);
    // cup is the string at index 10, so an entry with only 5 strings has no slot for it, whatever
    // cupOffset says.
    for (int i = 0; i < strings; ++i)
        put(i == 10 ? cupOffset : -1);
    for (int i = 0; i < 8; ++i)
        e.push_back('x');
    return e;
}

TEST(Terminfo, CursorAddressingIsFoundOrNot) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        // These are separate answers: an entry can be well formed and still lack cup, but an
        // unreadable one must report no cup either.
        bool readable, cup;
    } cases[] = {
        {"cup present", entry(20, 0), true, true},
        {"cup present, 32-bit numbers", entry(20, 3, true), true, true},
        {"cup absent", entry(20, -1), true, false},
        {"cup cancelled", entry(20, -2), true, false},
        {"too few strings to hold cup", entry(5, 0), true, false},
        {"cup past the table", entry(20, 40), true, false},
        {"truncated",
         [] {
             auto e = entry(20, 0);
             // 30 bytes end just after the two 16-bit numbers (26 + 4), so the header announces 20
             // string offsets and none follows.
             e.resize(30);
             return e;
         }(),
         false, false},
        {"not terminfo", {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at true so that each false expected below has to be written by the call,
        // including when the entry is unreadable.
        bool cup = true;
        EXPECT_EQ(terminfoCursorAddress(c.bytes.data(), c.bytes.size(), cup), c.readable);
        EXPECT_EQ(cup, c.cup);
    }
}

// Whether an erase fills in the current background ("bce", boolean 28).
TEST(Terminfo, BackgroundColorErase) {
    // A compiled entry with these booleans and nothing else.
    auto erases = [](std::vector<unsigned char> flags, std::size_t cut = 0) {
        // The 12-byte header gives 2 bytes of names and as many booleans as there are flags, with
        // no numbers or strings. The booleans therefore start at byte 14, and flag 28 is byte 42,
        // the last of the 43.
        std::vector<unsigned char> e = {
            0x1A, 0x01, 2,   0, static_cast<unsigned char>(flags.size()), 0, 0, 0, 0, 0,
            0,    0,    'x', 0};
        e.insert(e.end(), flags.begin(), flags.end());
        return terminfoBackColorErase(e.data(), e.size() - cut);
    };
    std::vector<unsigned char> flags(29, 0);
    EXPECT_FALSE(erases(flags));
    flags[28] = 1;
    EXPECT_TRUE(erases(flags));
    // Dropping one byte removes flag 28 itself while the header still announces 29 booleans.
    EXPECT_FALSE(erases(flags, 1)) << "cut short";
    // Here the header agrees with the bytes, but the last boolean has index 27.
    flags.resize(28);
    EXPECT_FALSE(erases(flags)) << "too few booleans";
    // The system's entries: xterm and the console erase in the background, screen does not.
    EXPECT_TRUE(terminalErasesInBackground("xterm"));
    EXPECT_TRUE(terminalErasesInBackground("linux"));
    EXPECT_FALSE(terminalErasesInBackground("screen"));
    EXPECT_FALSE(terminalErasesInBackground("no-such-terminal-type"));
    EXPECT_FALSE(terminalErasesInBackground(nullptr));
}

TEST(Terminfo, TypesThatCannotShowTheRegister) {
    char why[160];
    EXPECT_EQ(terminalCanShowRegister(nullptr, why, sizeof why), TerminalVerdict::refused);
    EXPECT_EQ(terminalCanShowRegister("", why, sizeof why), TerminalVerdict::refused);
    EXPECT_EQ(terminalCanShowRegister("dumb", why, sizeof why), TerminalVerdict::refused);
    EXPECT_EQ(terminalCanShowRegister("../../etc/passwd", why, sizeof why), TerminalVerdict::usable)
        << "never a path";
    EXPECT_EQ(terminalCanShowRegister("no-such-terminal-type", why, sizeof why),
              TerminalVerdict::assumeAnsi);
    // The caller's buffer must name the type that was not found, so that the message can show it.
    EXPECT_NE(std::string(why).find("no-such-terminal-type"), std::string::npos);
}

// A holder must match on lock kind, device and inode together. Process 999, on the line marked
// "->", is only waiting for the lock and must not be returned.
TEST(SessionLock, HolderFoundInProcLocks) {
    const std::string text = "1: POSIX  ADVISORY  WRITE 77 08:02:131 0 EOF\n"
                             "2: FLOCK  ADVISORY  WRITE 1234 08:02:4242 0 EOF\n"
                             "2: -> FLOCK  ADVISORY  WRITE 999 08:02:4242 0 EOF\n"
                             "3: FLOCK  ADVISORY  WRITE 55 fd:01:4242 0 EOF\n";
    // The device key is the major number shifted left by 8 with the minor below it, both
    // hexadecimal in the text: 08:02 gives 0x802 and fd:01 gives 0xFD01. Inode 4242 exists on both
    // devices, so only this key tells 1234 from 55.
    const std::uint64_t sda2 = (8u << 8) | 2u, dm1 = (0xFDu << 8) | 1u;
    EXPECT_EQ(flockHolderIn(text.data(), text.size(), sda2, 4242), 1234);
    EXPECT_EQ(flockHolderIn(text.data(), text.size(), dm1, 4242), 55);
    EXPECT_EQ(flockHolderIn(text.data(), text.size(), sda2, 131), 0) << "a POSIX lock is not ours";
    // The first 20 bytes stop inside the first line. The matching line still lies beyond them in
    // memory, so 0 shows that the given length is respected.
    EXPECT_EQ(flockHolderIn(text.data(), 20, sda2, 4242), 0);
}

// /proc/locks read in pieces: every lock found, past the first piece too.
TEST(SessionLock, HolderFoundWhateverTheLengthOfTheSystemsLocks) {
    TempFolder folder;
    std::vector<int> held;
    // At roughly fifty bytes a line, 200 locks make about 10,000 bytes of text.
    for (int i = 0; i < 200; ++i) {
        const std::string path = folder.path + "/" + std::to_string(i);
        const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // LOCK_NB makes a lock that cannot be had fail the test at once instead of hanging it.
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        // The descriptors stay open through the checks, since closing one would release its lock.
        held.push_back(fd);
    }
    char self[32] = "";
    // getline drops the newline that ends the kernel's text, leaving the bare process name to
    // compare.
    std::ifstream("/proc/self/comm").getline(self, sizeof self);
    for (int i = 0; i < 200; ++i) {
        // Reset on each turn, so that a pid found for the previous file cannot pass for this one.
        int pid = 0;
        char name[32];
        lockHolder((folder.path + "/" + std::to_string(i)).c_str(), pid, name, sizeof name);
        EXPECT_EQ(pid, getpid()) << i;
        EXPECT_STREQ(name, self);
    }
    for (int fd : held)
        close(fd);
}

} // namespace
