// The label shortcuts: B (card payment), C (next cheque), Ctrl+L (the label list).
#pragma once

void cardLabel();
void nextCheque();
void chooseLabel();
