// Moving an operation among the operations of its day.
#pragma once

void moveUpWithinDay();
void moveDownWithinDay();
