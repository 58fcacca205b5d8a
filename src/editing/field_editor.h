// Typing a value in place: the one-line field editor, the date parts, amounts as text.
#pragma once

// The longest text the editor holds, with its terminator: the size of a result buffer.
inline constexpr int editorCapacity = 52;

// The characters a field takes: space to "}" (an amount), or those and the letters and signs
// of code page 437 (é, Ç, £, °, ², not its box drawing), typed as characters (a label).
enum class FieldCharacters { ascii, label };

// Where a field is once the terminal's rows changed: the screen under it drawn again at the new
// height, its row returned.
using FieldLayout = int (*)();
// The field on the register's selection bar: the register drawn again, the bar's row.
int fieldOnSelectionBar();

// Edits a text in the cells from (x, y). Returns 1 for Enter (result holds the edited text),
// 0 for Escape (result holds initialText). result may be the buffer of initialText. With
// accept, Enter on a changed text that accept refuses sounds the error beep and the editing
// goes on, the text and the cursor as they were. At a change of the terminal's rows, layOut
// draws the screen again and says where the field now is, and the field is drawn there.
int editField(int x, int y, int width, int maxLength, int fg, int bg, const char* initialText,
              char* result, FieldCharacters takes, bool (*accept)(const char* text) = nullptr,
              FieldLayout layOut = fieldOnSelectionBar);
// Draws the date of the selected operation with one part (0 day, 1 month, 2 year) highlighted.
void drawDateParts(int part);
// The same with the day, month and year given (a date being typed), and in the highlighted
// part the digits typed so far, "_" for those to come and the cursor on the next one; with no
// digits typed, the part's value and the cursor on its first digit.
void drawTypedDateParts(int part, int day, int month, int year, const char* digits);
// The shortest decimal text of an amount ("0" for zero); text holds at least 32 bytes.
void amountToText(double value, char* text);

// How an amount editor ended: Escape, Enter on the text it opened with, Enter on a new amount.
enum class AmountEdit { escaped, unchanged, typed };
// The amount editor of the register and of the search dialog: editField on 11 characters,
// opening on the amount shown (empty for zero; rounded to the cent when toTheCent, as in
// euros) and refusing with the error beep a text that is not an amount (readTypedAmount).
// On AmountEdit::typed, typed holds the number.
AmountEdit editAmountField(int x, int y, int width, int fg, int bg, double shown, bool toTheCent,
                           double& typed, FieldLayout layOut = fieldOnSelectionBar);
