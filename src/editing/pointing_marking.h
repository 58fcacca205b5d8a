// Pointing an operation against the bank statement (which locks it), and the marks.
#pragma once

void pointSelected();
void unpointSelected();
void toggleMark();
// The bulk marking keys act on the displayed operations only.
void markAll();
void unmarkAll();
void invertMarks();
