#include "platform/platform.h"

std::uint8_t videoMemory[screenColumns * screenRows * 2];
int hardwareCursorColumn = 1;
int hardwareCursorRow = 1;
Console* console = nullptr;
HangUpHandler hangUpHandler = nullptr;

void resetVideoMemory() {
    for (std::uint8_t& b : videoMemory)
        b = 0;
    hardwareCursorColumn = hardwareCursorRow = 1;
}
