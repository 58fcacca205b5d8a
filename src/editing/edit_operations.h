// Editing the date, label and amount of the selection, creating operations on the entry line.
#pragma once

void editDate();
int editLabel();
void editAmount();
void nextDay();
void previousDay();

// The label editor comparing with, and recording as the former label, `before` instead of the
// label the editor opens on (the card shortcut opens it on "CB: " and records the label before).
// `before` is a whole label slot: all its bytes are kept for undo.
int editLabelAgainst(const char* before);
