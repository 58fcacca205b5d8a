#include "dialogs/print_dialog.h"

#include "core/account.h"
#include "core/keyboard.h"
#include "platform/cp437.h"
#include "screen/register_view.h"
#include "screen/text_screen.h"

// The box only names the print ranges: nothing can be chosen and nothing is printed, so any
// key closes it.
void showPrintDialog() {
    static const char* const BoxRows[10] = {
        "                                                            ",
        "  ══════════════════════  IMPRIMER  ══════════════════════  "_cp,
        "                                                            ",
        "  NOTE: Vous pouvez aussi sélectionner des opérations avec  "_cp,
        "        F5 puis appuyer ensuite sur Ctrl-P pour imprimer    ",
        "        tout ce qui est affiché.                            "_cp,
        "                                                            ",
        "  Le dernier mois                                           ",
        "  Toutes les opérations                                     "_cp,
        "                                                            ",
    };
    drawSelectionAsPlain();
    setColors(15, 5);
    for (int i = 0; i < 10; ++i)
        writeAt(10, 5 + i, "%s", BoxRows[i]);
    // The last month is that of the last operation; an empty account has none to name.
    if (account.count > 0) {
        const Operation& last = account.operations[account.count - 1];
        if (last.month >= 1 && last.month <= 12)
            writeAt(28, 12, "(%s %d)", MonthNames[last.month - 1], last.year);
    }
    readKey();
    redrawRegister();
}
