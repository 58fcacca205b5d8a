// What the account file shows on the screen: the start-up messages (a missing, damaged or
// locked account, recovery copies waiting, one taken back) and the saving message or write
// error on the status line.
#pragma once

// Finds and loads the account with the program's own path, showing the start-up messages that
// apply, each waiting for a key; R at the notice of a recovery copy takes that copy back.
void loadAccount(const char* programPath);
// What start-up has to tell once the register is drawn (a recovery copy taken back, or why it
// could not be), on the status line.
void showStartupStatus();
// The missing-file messages, a key, then the fresh account.
void startFreshAccount();
// Saves the account (F2, the quit box): true when the file was written. A failure leaves its
// message on row 25.
bool saveAccount();
// Forgets the start-up messages shown (for tests).
void resetAccountFileScreens();
