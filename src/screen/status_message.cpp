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
    if (slash != nullptr && slash[1] != '\0') {
        std::snprintf(out, size, "...%s", slash);
        return out;
    }
    // The file's own name is longer than the room: the folder that holds it is kept before the
    // end of the name (".../talvor/...-20241221-120000") while that leaves the name half the
    // room at least.
    const char* last = std::strrchr(name, '/');
    if (last != nullptr && last > name) {
        const char* folder = last;
        while (folder > name && folder[-1] != '/')
            --folder;
        const int folderLength = static_cast<int>(last - folder);
        const int nameRoom = room - (folderLength + 8); // ".../", "/...", the folder
        if (folderLength > 0 && nameRoom >= room / 2) {
            // The end of the name from one of the account's folders, when it is a copy in the
            // state folder (the account's path spelt with '%').
            const char* end = name + length - nameRoom;
            const char* percent = std::strchr(end, '%');
            if (percent != nullptr && percent[1] != '\0') end = percent;
            std::snprintf(out, size, ".../%.*s/...%s", folderLength, folder, end);
            return out;
        }
    }
    // Else, in the name of a copy in the state folder, from one of the account's folders (its
    // path is spelt with '%' there).
    const char* percent = std::strchr(tail, '%');
    if (percent != nullptr && percent[1] != '\0') tail = percent;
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

bool statusMessageShown;

void noteStatusMessage() { statusMessageShown = true; }

void resetStatusMessage() { statusMessageShown = false; }

void writeStatusMessage(int columns, bool padded, const char* format, const char* path) {
    if (columns > screenColumns) columns = screenColumns;
    char line[screenColumns + 1];
    fitMessage(line, sizeof line, columns, format, path);
    writeColored(1, statusRow(), pc::black, pc::lightGrey, "%-*s", padded ? columns : 0, line);
    noteStatusMessage();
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
