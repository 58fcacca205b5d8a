#include "editing/field_editor.h"

int editField(int, int, int, int, int, int, const char*, char*) { return 0; }
void drawDateParts(int) {}
void amountToText(double, char* text) { text[0] = '0', text[1] = '\0'; }
