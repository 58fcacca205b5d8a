#include "dialogs/print_dialog.h"

void showPrintDialog() {}
