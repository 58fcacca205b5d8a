// The label shortcuts: B (card payment), C (next cheque), Ctrl+L (the label list).
#pragma once

void cardLabel();
void nextCheque();
void chooseLabel();

// A cheque label has more than 7 characters, the first 7 being "CHEQUE " once a to z are
// made capitals; its number is the integer that follows them (0 when there is none).
bool isChequeLabel(const char* label);
long long chequeNumber(const char* label);
