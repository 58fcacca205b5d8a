// Typing a value in place: the one-line field editor, the date parts, amounts as text.
#pragma once

// Edits a text in the cells from (x, y). Returns 1 for Enter (result holds the edited text),
// 0 for Escape (result holds initialText). result may be the buffer of initialText.
int editField(int x, int y, int width, int maxLength, int fg, int bg, const char* initialText,
              char* result);
// Draws the date of the selected operation with one part (0 day, 1 month, 2 year) highlighted.
void drawDateParts(int part);
// The shortest decimal text of an amount ("0" for zero); text holds at least 32 bytes.
void amountToText(double value, char* text);
