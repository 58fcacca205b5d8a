// The readers of what the system gives the terminal layer: a compiled terminfo entry, the
// text of /proc/locks, the locale's name. Any bytes: an answer, never a fault.
#include "platform/files.h"
#include "platform/terminal_type.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    bool cup = false;
    terminfoCursorAddress(data, size, cup);
    flockHolderIn(reinterpret_cast<const char*>(data), size, (8u << 8) | 2u, 4242);
    std::string locale(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
    Charset charset;
    char name[80];
    charsetFromLocale(nullptr, nullptr, locale.c_str(), charset, name, sizeof name);
    return 0;
}
