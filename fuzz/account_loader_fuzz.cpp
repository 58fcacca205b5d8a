// The account loader on any bytes: either an account within the limits, which then draws and
// saves back to the same records, or the read-error answer with nothing changed; then Enter
// twice in the label editor keeps the record as it is.
#include "core/account.h"
#include "core/account_file.h"
#include "core/keyboard.h"
#include "platform/scripted_console.h"
#include "program/main_loop.h"
#include "program/startup.h"
#include "register_invariants.h"
#include "screen/register_view.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "account loader: %s\n", what);
    std::abort();
}

static unsigned char image[10 + 44 * maxOperations];

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    static ScriptedConsole con;
    resetGlobalState();
    console = &con;
    if (!loadAccountImage(data, size)) {
        check(account.count == 0 && account.displayFrom == 0, "a refused file changed the account");
        return 0;
    }
    check(size == 10 + 44 * static_cast<std::size_t>(account.count), "length and count disagree");
    for (auto rule : {invariants::viewBounds, invariants::entryLine, invariants::markedTotals}) {
        std::string broken = rule();
        check(broken.empty(), broken.c_str());
    }
    drawScreenFrame();
    recomputeBalances();
    drawWindow();
    check(invariants::balances().empty(), "balances");
    check(invariants::statusLine().empty(), "status line");

    // Saved back, the records are those of the file, apart from the flags made 0 or 1.
    unsigned long n = accountImage(image);
    check(n == size, "saved length");
    for (std::size_t r = 10; r < n; r += 44) {
        check(image[r] == (data[r] != 0), "marked flag");
        check(image[r + 6] == (data[r + 6] != 0), "pointed flag");
        check(std::memcmp(image + r + 1, data + r + 1, 5) == 0 &&
                  std::memcmp(image + r + 7, data + r + 7, 37) == 0,
              "record bytes");
    }

    // The label editor on the last operation, whatever its label holds (29 bytes with no
    // terminator included): Enter twice leaves the text as it was, so the record keeps every
    // byte, and nothing is recorded.
    if (account.count == 0 || account.operations[account.count - 1].pointed) return 0;
    view.selected = account.count - 1;
    view.selectedField = fieldLabel;
    clampWindow();
    drawWindow();
    static Operation before[2];
    std::memcpy(before, &account.operations[account.count - 1], sizeof before);
    con.keys.assign({13, 13});
    try {
        dispatchKey(readKey());
    } catch (ScriptEnded&) {}
    check(std::memcmp(before, &account.operations[account.count - 1], sizeof before) == 0,
          "Enter on an unchanged label changed the record");
    check(!account.dirty, "Enter on an unchanged label marked the account changed");
    return 0;
}
