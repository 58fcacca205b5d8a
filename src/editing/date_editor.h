// The date editor: a date typed part by part (the highlighted day, month or year takes the
// digits; a separator goes on to the next part), stepped with + and -, Left and Right between
// the parts, Enter to confirm, Escape to give it up. The register's date field uses it, and so do
// the boxes that edit a date, so that a date is typed the same way everywhere.
#pragma once

#include "editing/field_editor.h"

struct DateEditing {
    int column, row;              // the cell of the day's first digit
    int fg, bg;                   // the field's colours (the separators, the parts not highlighted)
    int highlightFg, highlightBg; // the highlighted part's
    bool padded; // a space in the field's colours on each side (the register's cells)
    // Whether a date may be stored (the register refuses one that would put the operation before
    // the first displayed one: the beep says so); null for any.
    bool (*allowed)(int day, int month, int year);
    // Each date stored as it comes (the register keeps it in the record while it is typed); null
    // for none.
    void (*stored)(int day, int month, int year);
    // After a change of the terminal's rows: the screen under the field drawn again, the field's
    // row returned (null: it stays where it is).
    FieldLayout layOut;
};

// Edits date (day, month, year), the date stored so far, in place: 1 for Enter (date holds the
// date confirmed), 0 for Escape (date and what stored was told given back as they were). A paste
// types its digits and separators, up to its first line end or tab.
int editDateAt(const DateEditing& editing, int date[3]);
