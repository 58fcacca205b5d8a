#include "editing/day_moves.h"

void moveUpWithinDay() {}
void moveDownWithinDay() {}
