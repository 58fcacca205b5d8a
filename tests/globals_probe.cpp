// Takes the bytes of the register's global variables at the start of the process, runs a
// session of random keys through every screen, calls resetGlobalState, and prints each
// variable whose bytes differ from the start. The test (globals_test.py) gives it the
// variables' names and link-time addresses.
#include "monkey_driver.h"
#include "temp_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main() {
    struct Variable {
        std::string name;
        const unsigned char* bytes;
        std::size_t size;
        std::vector<unsigned char> fresh;
    };
    // "name address size" lines, the link-time address of `account` first.
    std::string name;
    unsigned long long anchor = 0, address = 0, size = 0;
    std::cin >> name >> std::hex >> anchor >> size;
    const auto offset = reinterpret_cast<std::uintptr_t>(&account) - anchor;
    std::vector<Variable> variables;
    while (std::cin >> name >> std::hex >> address >> size) {
        const auto* p = reinterpret_cast<const unsigned char*>(address + offset);
        variables.push_back({name, p, size, std::vector<unsigned char>(p, p + size)});
    }

    {
        TempFolder folder;
        monkey::Session session(20241223);
        std::mt19937_64 rng(20241223);
        session.open(monkey::randomAccount(rng, 40, true));
        session.run(6000);
        if (!session.failure().empty()) {
            std::fprintf(stderr, "%s\n", session.failure().c_str());
            return 2;
        }
    }
    resetGlobalState();

    int changed = 0;
    for (const Variable& v : variables) {
        std::size_t first = 0;
        while (first < v.size && v.bytes[first] == v.fresh[first])
            ++first;
        if (first == v.size) continue;
        ++changed;
        std::printf("%s %zu %zu\n", v.name.c_str(), v.size, first);
    }
    std::printf("compared %zu\n", variables.size());
    return 0;
}
