// The main loop driven by fuzzed keys: each input byte picks a key of the monkey's table (so
// that the fuzzer reaches deep states), over a small account chosen by the first byte, with
// every rule of the monkey checked after each key.
#include "monkey_driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Saves go to "talvor.dat" in the current folder: a folder of our own.
    char folder[] = "/tmp/talvor-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    if (size == 0) return 0;
    static const int sizes[] = {0, 1, 21, 22, 45};
    std::mt19937_64 rng(data[0]);
    std::vector<unsigned char> image = monkey::randomAccount(rng, sizes[data[0] % 5], data[0] & 8);
    const auto& table = monkey::keyTable();
    std::vector<std::string> keys;
    for (std::size_t i = 1; i < size; ++i)
        keys.emplace_back(table[data[i] % table.size()].name);
    monkey::Session session(data[0]);
    session.failurePrefix.clear();
    if (data[0] & 16) session.setToday(31, 12, 2099);
    session.replayKeys(image, keys);
    if (!session.failure().empty()) {
        std::fprintf(stderr, "main loop: %s\n", session.failure().c_str());
        std::abort();
    }
    return 0;
}
