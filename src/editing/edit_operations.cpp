#include "editing/edit_operations.h"

void editDate() {}
int editLabel() { return 0; }
void editAmount() {}
void nextDay() {}
void previousDay() {}
