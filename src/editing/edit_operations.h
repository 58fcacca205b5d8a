// Editing the date, label and amount of the selection, creating operations on the entry line.
#pragma once

void editDate();
int editLabel();
void editAmount();
void nextDay();
void previousDay();
