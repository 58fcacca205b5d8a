// The terminal's type and character set, as the environment tells them.
#include "platform/terminal_type.h"

#include "platform/cp437.h"
#include "platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

// ---- Cursor addressing ----------------------------------------------------------------------

namespace {

// Decides from the environment whether a terminal can place the cursor, whether it erases in the
// current background, and which character set it uses. The terminal questions follow one path: the
// type name is checked, its compiled terminfo entry is sought folder by folder and mapped, a
// parser reads one capability from the bytes, and the entry is unmapped before the answer is
// returned. The parsers take plain bytes and a length, so they need no file. The character set
// functions are separate: one turns locale values into a Charset, two others convert between a
// byte and a character under it.
constexpr int cursorAddressIndex = 10;  // "cup" among terminfo's string capabilities
constexpr int backColorEraseIndex = 28; // "bce" among its booleans

// Terminfo stores little-endian 16-bit numbers. Going through short keeps the sign: FF FF becomes
// -1, the mark of an absent capability, and not 65535.
int shortAt(const unsigned char* p) { return static_cast<short>(p[0] | (p[1] << 8)); }

// The compiled entry at path, mapped; false when there is none there.
bool mapEntry(const char* path, MappedFile& entry) {
    // Far longer than any entry: a longer file is no terminfo entry.
    return mapRegularFile(path, 1u << 20, entry) == ReadStatus::ok;
}

// A terminal type name is letters, digits and a few signs: never a path.
bool plainName(const char* term) {
    // An empty name must fail here because findIn uses its first character as a folder name.
    // Refusing a leading dot also keeps out "." and "..".
    if (term[0] == '\0' || term[0] == '.') return false;
    for (const char* p = term; *p; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.' || c == '+';
        if (!ok) return false;
    }
    return std::strlen(term) < 128;
}

// Looks the entry up in one terminfo folder, in its two layouts (first letter, or its hex).
bool findIn(const char* folder, const char* term, MappedFile& entry) {
    // Callers pass getenv results straight in, so an unset or empty variable simply counts as not
    // found.
    if (folder == nullptr || folder[0] == '\0') return false;
    char path[4096];
    int n = std::snprintf(path, sizeof path, "%s/%c/%s", folder, term[0], term);
    // snprintf returns the length it needed, so a path that was cut short is dropped and not
    // opened under a wrong name.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return false;
    if (mapEntry(path, entry)) return true;
    // For "xterm" the first try is folder/x/xterm and this one is folder/78/xterm, the layout used
    // where file names ignore case.
    n = std::snprintf(path, sizeof path, "%s/%02x/%s", folder, static_cast<unsigned char>(term[0]),
                      term);
    return n > 0 && static_cast<std::size_t>(n) < sizeof path && mapEntry(path, entry);
}

// The compiled entry of the type, in the folders the terminfo library searches; false if none.
bool findEntry(const char* term, MappedFile& entry) {
    // The first match wins, so the order is the priority: TERMINFO, the home folder,
    // TERMINFO_DIRS, then the defaults.
    if (findIn(std::getenv("TERMINFO"), term, entry)) return true;
    if (const char* home = std::getenv("HOME")) {
        char folder[4096];
        std::snprintf(folder, sizeof folder, "%s/.terminfo", home);
        if (findIn(folder, term, entry)) return true;
    }
    static const char* const defaults[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    if (const char* dirs = std::getenv("TERMINFO_DIRS")) {
        // Colon-separated; an empty entry stands for the default folders.
        const char* p = dirs;
        for (;;) {
            const char* end = std::strchr(p, ':');
            std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
            char folder[4096];
            if (length == 0) {
                for (const char* d : defaults)
                    if (findIn(d, term, entry)) return true;
            } else if (length < sizeof folder) {
                std::memcpy(folder, p, length);
                folder[length] = '\0';
                if (findIn(folder, term, entry)) return true;
            }
            if (end == nullptr) break;
            p = end + 1;
        }
    }
    // The defaults are tried even when TERMINFO_DIRS is set but led nowhere.
    for (const char* d : defaults)
        if (findIn(d, term, entry)) return true;
    return false;
}

} // namespace

// The return value says whether the entry could be read; hasCursorAddress says what it holds. The
// caller needs both, since an unreadable entry is not proof that the terminal lacks the
// capability.
bool terminfoCursorAddress(const unsigned char* entry, std::size_t length, bool& hasCursorAddress) {
    hasCursorAddress = false;
    // The header is six 16-bit numbers, 12 bytes, and must be there before any of them is read.
    if (length < 12) return false;
    int magic = shortAt(entry);
    // The magic number gives the width of the numbers section: 2 bytes each in the classic format,
    // 4 in the extended one.
    int numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    if (numberSize == 0) return false;
    int namesSize = shortAt(entry + 2), booleans = shortAt(entry + 4), numbers = shortAt(entry + 6);
    int strings = shortAt(entry + 8), tableSize = shortAt(entry + 10);
    if (namesSize < 0 || booleans < 0 || numbers < 0 || strings < 0 || tableSize < 0) return false;
    std::size_t offset =
        12 + static_cast<std::size_t>(namesSize) + static_cast<std::size_t>(booleans);
    if (offset % 2 != 0) ++offset; // the numbers start on an even byte
    offset += static_cast<std::size_t>(numbers) * static_cast<std::size_t>(numberSize);
    // With 15 bytes of names, 38 booleans, 15 two-byte numbers and 413 strings, the offset goes
    // 65, 66 after padding, then 96, and the string table starts at 96 + 826 = 922.
    std::size_t tableStart = offset + 2 * static_cast<std::size_t>(strings);
    if (tableStart > length) return false;
    if (strings <= cursorAddressIndex) return true; // read, and no cup
    // This read stays inside the entry: there are more than 10 strings, and the whole offset array
    // ends at tableStart, already checked against length.
    int at = shortAt(entry + offset + 2 * cursorAddressIndex);
    // A negative offset means absent or cancelled. Any other must fall inside both the declared
    // table and the actual bytes.
    hasCursorAddress =
        at >= 0 && at < tableSize && tableStart + static_cast<std::size_t>(at) < length;
    return true;
}

bool terminfoBackColorErase(const unsigned char* entry, std::size_t length) {
    if (length < 12) return false;
    const int magic = shortAt(entry);
    if (magic != 0432 && magic != 01036) return false;
    const int namesSize = shortAt(entry + 2), booleans = shortAt(entry + 4);
    // An entry may store fewer booleans than terminfo defines, the missing ones being false, so 28
    // or fewer means the flag is not set.
    if (namesSize < 0 || booleans <= backColorEraseIndex) return false;
    // Booleans follow the names directly, without padding: 15 bytes of names put this flag at byte
    // 55.
    const std::size_t at = 12 + static_cast<std::size_t>(namesSize) + backColorEraseIndex;
    return at < length && entry[at] == 1;
}

// Every doubt, whether an odd name, no entry or an unreadable one, gives false, so true is only
// returned when an entry states the capability.
bool terminalErasesInBackground(const char* term) {
    if (term == nullptr || !plainName(term)) return false;
    MappedFile entry{};
    if (!findEntry(term, entry)) return false;
    const bool erases =
        terminfoBackColorErase(reinterpret_cast<const unsigned char*>(entry.data), entry.length);
    unmapFile(entry);
    return erases;
}

// The reason is written for refused and assumeAnsi only; on usable, why is left as the caller had
// it.
TerminalVerdict terminalCanShowRegister(const char* term, char* why, std::size_t whySize) {
    if (term == nullptr || term[0] == '\0') {
        std::snprintf(why, whySize, "%s",
                      "le type du terminal est inconnu (TERM n'est pas défini)"_cp);
        return TerminalVerdict::refused;
    }
    if (std::strcmp(term, "dumb") == 0) {
        std::snprintf(why, whySize, "%s", "le terminal « dumb » ne sait pas placer le curseur"_cp);
        return TerminalVerdict::refused;
    }
    if (!plainName(term)) return TerminalVerdict::usable; // no lookup for such a name: ANSI
    MappedFile entry{};
    if (!findEntry(term, entry)) {
        std::snprintf(why, whySize,
                      "le type de terminal « %.60s » n'a pas d'entrée terminfo : il est pris "
                      "pour un terminal ANSI"_cp,
                      term);
        return TerminalVerdict::assumeAnsi;
    }
    bool cup = false;
    const bool understood = terminfoCursorAddress(
        reinterpret_cast<const unsigned char*>(entry.data), entry.length, cup);
    unmapFile(entry);
    // An entry that cannot be parsed does not condemn the terminal; only one that was read and
    // lacks the capability does.
    if (!understood) return TerminalVerdict::usable;
    if (!cup) {
        std::snprintf(why, whySize, "le terminal « %.60s » ne sait pas placer le curseur"_cp, term);
        return TerminalVerdict::refused;
    }
    return TerminalVerdict::usable;
}

// ---- Character sets -------------------------------------------------------------------------

namespace {

// Windows 1252 from 0x80 to 0x9F (0: no character).
constexpr char32_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Where Latin-9 differs from Latin-1.
struct Latin9Change {
    unsigned char byte;
    char32_t character;
};
constexpr Latin9Change latin9Changes[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161},
                                          {0xB4, 0x017D}, {0xB8, 0x017E}, {0xBC, 0x0152},
                                          {0xBD, 0x0153}, {0xBE, 0x0178}};

// Lower case, without '-' and '_': "ISO-8859-15" and "iso885915" are one name.
void normalise(const char* text, std::size_t length, char* out, std::size_t size) {
    std::size_t k = 0;
    // Stopping one short of size keeps room for the terminator; a longer name is cut.
    for (std::size_t i = 0; i < length && k + 1 < size; ++i) {
        char c = text[i];
        if (c == '-' || c == '_') continue;
        out[k++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[k] = '\0';
}

} // namespace

// Returns 0 where the set has no character for the byte. For byte 0xA4, Latin-1 gives 0xA4 and
// Latin-9 gives 0x20AC, the euro sign.
char32_t eightBitCharacter(Charset charset, unsigned char b) {
    if (b < 0x80) return b;
    switch (charset) {
    case Charset::latin1: return b >= 0xA0 ? b : 0;
    case Charset::latin9:
        for (const Latin9Change& c : latin9Changes)
            if (c.byte == b) return c.character;
        return b >= 0xA0 ? b : 0;
    case Charset::windows1252: return b < 0xA0 ? windows1252High[b - 0x80] : b;
    default: return 0;
    }
}

// Searches the upper half through eightBitCharacter, so both directions agree. The euro sign gives
// 0xA4 in Latin-9, 0x80 in Windows 1252 and -1 in Latin-1. The 0 of an unassigned byte cannot
// match, since c is at least 0x80 here.
int eightBitByte(Charset charset, char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    if (charset == Charset::ascii || charset == Charset::utf8) return -1;
    for (int b = 0x80; b < 0x100; ++b)
        if (eightBitCharacter(charset, static_cast<unsigned char>(b)) == c) return b;
    return -1;
}

// On false, charset is untouched, but name still holds the text that was not recognised.
bool charsetFromLocale(const char* lcAll, const char* lcCtype, const char* lang, Charset& charset,
                       char* name, std::size_t nameSize) {
    const char* value = "C";
    // The first value that is neither null nor empty decides, in the C library's order; with none,
    // the locale is "C".
    for (const char* v : {lcAll, lcCtype, lang})
        if (v != nullptr && v[0] != '\0') {
            value = v;
            break;
        }
    std::snprintf(name, nameSize, "%s", value);
    if (std::strcmp(value, "C") == 0 || std::strcmp(value, "POSIX") == 0) {
        charset = Charset::ascii;
        return true;
    }
    const char* dot = std::strchr(value, '.');
    const char* at = std::strchr(value, '@');
    // A dot after the @ belongs to the modifier and names no character set.
    if (dot == nullptr || (at != nullptr && at < dot)) {
        // No character set named: the C library's default for the language.
        if (at != nullptr && std::strcmp(at, "@euro") == 0) {
            charset = Charset::latin9;
            return true;
        }
        static const char* const latin1Languages[] = {
            "af", "br", "ca", "da", "de", "en", "es", "et", "eu", "fi",
            "fo", "fr", "ga", "gl", "id", "is", "it", "kl", "ms", "nb",
            "nl", "nn", "no", "oc", "pt", "sq", "sv", "tl", "uz", "wa"};
        for (const char* l : latin1Languages) {
            std::size_t n = std::strlen(l);
            // The character after the code must end the language part: "fr_FR" matches "fr", while
            // "fro_FR" does not.
            if (std::strncmp(value, l, n) == 0 &&
                (value[n] == '_' || value[n] == '\0' || value[n] == '@')) {
                charset = Charset::latin1;
                return true;
            }
        }
        return false;
    }
    // Any @ now lies after the dot, so "fr_FR.ISO-8859-15@euro" yields the 11 characters
    // "ISO-8859-15", normalised to "iso885915".
    std::size_t length =
        at != nullptr ? static_cast<std::size_t>(at - dot - 1) : std::strlen(dot + 1);
    char set[32];
    normalise(dot + 1, length, set, sizeof set);
    // Replaces the whole locale value with the set's name in its original spelling, not the
    // normalised one.
    std::snprintf(name, nameSize, "%.*s", static_cast<int>(length < 64 ? length : 64), dot + 1);
    struct Known {
        const char* name;
        Charset charset;
    };
    static constexpr Known known[] = {
        {"utf8", Charset::utf8},
        {"iso88591", Charset::latin1},
        {"latin1", Charset::latin1},
        {"iso885915", Charset::latin9},
        {"latin9", Charset::latin9},
        {"cp1252", Charset::windows1252},
        {"windows1252", Charset::windows1252},
        {"ansix3.41968", Charset::ascii},
        {"ascii", Charset::ascii},
        {"usascii", Charset::ascii},
    };
    for (const Known& k : known)
        if (std::strcmp(set, k.name) == 0) {
            charset = k.charset;
            return true;
        }
    return false;
}
