// Typing a value in place: the one-line field editor, the date parts, amounts as text.
#pragma once

// The longest text the editor holds, with its terminator: the size of a result buffer.
inline constexpr int editorCapacity = 52;

// The characters a field takes: space to "}" (an amount: maxLength counts its characters but
// the spaces between digit groups), or those and the letters and signs of code page 437 (é, Ç,
// £, °, ², not its box drawing), typed as characters (a label: maxLength counts them all).
enum class FieldCharacters { amount, label };

// Where a field is once the terminal's rows changed: the screen under it drawn again at the new
// height, its row returned.
using FieldLayout = int (*)();
// The field on the register's selection bar: the register drawn again, the bar's row.
int fieldOnSelectionBar();

// Edits a text in the cells from (x, y), width of them: a longer text scrolls, the cursor kept
// in view. Returns 1 for Enter (result holds the edited text), 0 for Escape (result holds
// initialText). result may be the buffer of initialText. A character the field does not take,
// or one more than maxLength allows, is refused with the error beep, never dropped without a
// word. With accept (given acceptContext), Enter on a changed text that accept refuses sounds the
// error beep and the
// editing goes on, the text and the cursor as they were. While it is open a paste types its
// text, up to its first line end or tab. At a change of the
// terminal's rows, layOut draws the screen again and says where the field now is, and the
// field is drawn there.
int editField(int x, int y, int width, int maxLength, int fg, int bg, const char* initialText,
              char* result, FieldCharacters takes,
              bool (*accept)(const char* text, void* context) = nullptr,
              FieldLayout layOut = fieldOnSelectionBar, void* acceptContext = nullptr);
// The shortest decimal text of an amount ("0" for zero); text holds at least 32 bytes.
void amountToText(double value, char* text);

// How an amount editor ended: Escape, Enter on the text it opened with, Enter on a new amount.
enum class AmountEdit { escaped, unchanged, typed };
// The amount editor of the register and of the search dialog: editField on 11 characters (sign,
// digits and decimal comma; the spaces between digit groups come on top), opening on the amount
// shown with a decimal comma (empty for zero; rounded to the cent when toTheCent, as in euros)
// and refusing with the error beep a text that is not an amount (readTypedAmount) or has more
// than two decimals. Enter on the text it opened with, or on another writing of its value
// ("15.24" or "15,2" for "15,20"), is AmountEdit::unchanged: the amount stays exactly as it
// was. On AmountEdit::typed, typed holds the number.
AmountEdit editAmountField(int x, int y, int width, int fg, int bg, double shown, bool toTheCent,
                           double& typed, FieldLayout layOut = fieldOnSelectionBar);
