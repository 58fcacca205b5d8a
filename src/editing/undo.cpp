#include "editing/undo.h"

void undoLast() {}
