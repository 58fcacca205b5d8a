// Messages of this program on one line of the screen (the status line, a notice's line): a
// text with, where it names one, a file's path, shortened to the cells it has. The path gives
// up its start first, folder by folder (".../dossier/talvor-tout.pdf"), then the rest of the
// text its end, between words (with "..."), so that no word, number or reason is cut in two.
#pragma once

#include <cstddef>

// The CP437 message format (one %s for path, or none) with path (UTF-8 bytes are not expected:
// CP437, as the register holds its texts; null for none), fitted to columns cells, into out.
void fitMessage(char* out, std::size_t size, int columns, const char* format,
                const char* path = nullptr);
// A path fitted to room cells, as fitMessage shortens it: its start given up folder by folder;
// a file name longer than the room keeps its end, after the name of the folder that holds it
// (".../talvor/...%talvor.dat.save-20241221-120000") while that leaves the name half the room.
const char* fitPath(const char* path, int room, char* out, std::size_t size);
// A text cut to columns cells between words, "..." after the last word kept; unchanged when it
// fits.
void fitWords(char* text, int columns);
// Writes the fitted message at column 1 of the status line in its colors (black on light grey);
// with padded, followed by spaces up to columns cells, so that nothing of an earlier message
// stays. The message is noted (noteStatusMessage).
void writeStatusMessage(int columns, bool padded, const char* format, const char* path = nullptr);

// A message is on the status line (noted by whoever wrote it): the next drawing of the status
// line's values draws the whole line instead (screen/register_view), so that no message is left
// half covered by them.
extern bool statusMessageShown;
void noteStatusMessage();
// No message on the status line (for tests).
void resetStatusMessage();

// A screen's keys on its status line, as the review and the échéancier show them: each key's
// name in red and its word in black, on light grey, from column 1, the rest of the line cleared.
struct KeyHint {
    const char* key;  // " F1 "
    const char* word; // "Aide "
};
void writeKeyHints(const KeyHint* hints, int count);
