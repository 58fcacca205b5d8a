// Typing a value in place: the one-line field editor, the date parts, amounts as text.
#pragma once

// The longest text the editor holds, with its terminator: the size of a result buffer.
inline constexpr int editorCapacity = 52;

// The characters a field takes: space to "}" (an amount), or those and the letters and signs
// of code page 437 (é, Ç, £, °, ², not its box drawing), typed as characters (a label).
enum class FieldCharacters { ascii, label };

// Edits a text in the cells from (x, y). Returns 1 for Enter (result holds the edited text),
// 0 for Escape (result holds initialText). result may be the buffer of initialText.
int editField(int x, int y, int width, int maxLength, int fg, int bg, const char* initialText,
              char* result, FieldCharacters takes);
// Draws the date of the selected operation with one part (0 day, 1 month, 2 year) highlighted.
void drawDateParts(int part);
// The shortest decimal text of an amount ("0" for zero); text holds at least 32 bytes.
void amountToText(double value, char* text);
// The decimal number at the start of a typed text: blanks, a sign, digits with "." as the
// decimal point, an exponent; 0 when the text starts with no such number ("abc", "nan", the
// "0" of "0x1A").
double readDecimal(const char* text);
