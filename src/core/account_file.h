// The account file: loading at start-up, saving on F2 and from the quit dialog, the copy
// written on a hang-up.
#pragma once

extern char accountPath[256];
// The file that was loaded failed the checks: it is moved aside before a save replaces it.
extern bool damagedFilePending;

void loadAccount(const char* programPath);
bool saveAccount();
void startFreshAccount();
// The account in memory, in the file's format, to accountPath + ".save" (never over the
// account file). False when it could not be written.
bool saveEmergencyCopy();

// The file image of the account (header and records) into out; returns its length.
// out must hold 10 + 44 × count bytes.
unsigned long accountImage(unsigned char* out);
// Reads an account from a file image, with the checks of the loader. False when damaged.
bool loadAccountImage(const unsigned char* data, unsigned long length);
