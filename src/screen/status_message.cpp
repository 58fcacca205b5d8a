#include "screen/status_message.h"

#include "core/account.h"
#include "screen/text_screen.h"

#include <cstdio>
#include <cstring>

namespace {

// The name of a file beside the account, as the user finds it from the current folder.
const char* shownName(const char* path) {
    return std::strncmp(path, "./", 2) == 0 ? path + 2 : path;
}

} // namespace

const char* fitPath(const char* path, int room, char* out, std::size_t size) {
    const char* name = shownName(path);
    const int length = static_cast<int>(std::strlen(name));
    if (length <= room || room < 4) {
        std::snprintf(out, size, "%s", name);
        return out;
    }
    // The most of the end that fits after "...", from the start of a folder's name.
    const char* tail = name + length - (room - 3);
    const char* slash = std::strchr(tail, '/');
    if (slash != nullptr && slash[1] != '\0') tail = slash;
    std::snprintf(out, size, "...%s", tail);
    return out;
}

void fitWords(char* text, int columns) {
    const int length = static_cast<int>(std::strlen(text));
    if (length <= columns) return;
    if (columns < 4) {
        text[columns > 0 ? columns : 0] = '\0';
        return;
    }
    // The last space that leaves room for "..." after the words before it.
    int end = columns - 3;
    while (end > 0 && text[end] != ' ')
        --end;
    while (end > 0 && text[end - 1] == ' ')
        --end;
    if (end == 0) end = columns - 3; // one word longer than the line: its start
    std::snprintf(text + end, static_cast<std::size_t>(length - end + 1), "%s", "...");
}

void fitMessage(char* out, std::size_t size, int columns, const char* format, const char* path) {
    char line[8192];
    if (path == nullptr) {
        std::snprintf(line, sizeof line, "%s", format);
    } else {
        const int used = std::snprintf(line, sizeof line, format, "");
        // The path gets what the rest leaves, and at least the room for ".../" and a few
        // letters of its name; the words give up what it still lacks.
        int room = columns - used;
        if (room < 12) room = 12;
        char fitted[4200];
        std::snprintf(line, sizeof line, format, fitPath(path, room, fitted, sizeof fitted));
    }
    fitWords(line, columns);
    std::snprintf(out, size, "%s", line);
}

void writeStatusMessage(int columns, bool padded, const char* format, const char* path) {
    if (columns > screenColumns) columns = screenColumns;
    char line[screenColumns + 1];
    fitMessage(line, sizeof line, columns, format, path);
    writeColored(1, statusRow(), pc::black, pc::lightGrey, "%-*s", padded ? columns : 0, line);
}

void writeKeyHints(const KeyHint* hints, int count) {
    setCursor(1, statusRow());
    for (int i = 0; i < count; ++i) {
        setColors(pc::red, pc::lightGrey);
        writeHere("%s", hints[i].key);
        setColors(pc::black, pc::lightGrey);
        writeHere("%s", hints[i].word);
    }
    clearToEndOfLine();
}
