#include "editing/label_shortcuts.h"

void cardLabel() {}
void nextCheque() {}
void chooseLabel() {}
