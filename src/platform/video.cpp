// The PC's screen as the register writes it: the video memory, the hardware cursor and the rows
// in use; the console in use and what a hang-up calls; and what a console that runs no
// talvor-import answers a review.
#include "platform/platform.h"

#include <cstdio>

int screenRows = pcScreenRows;
// Sized for maxScreenRows, so a change of screenRows never moves or reallocates it.
std::uint8_t videoMemory[screenColumns * maxScreenRows * 2];
int hardwareCursorColumn = 1;
int hardwareCursorRow = 1;
Console* console = nullptr;
HangUpHandler hangUpHandler = nullptr;

void resetVideoMemory() {
    for (std::uint8_t& b : videoMemory)
        b = 0;
    hardwareCursorColumn = hardwareCursorRow = 1;
    screenRows = pcScreenRows;
}

bool Console::reviewStatement(const StatementReviewRequest&, AnswerTaker, char* why,
                              std::size_t whySize) {
    std::snprintf(why, whySize, "%s", "pas de talvor-import ici");
    return false;
}
