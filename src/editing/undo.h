// Taking back the newest recorded change.
#pragma once

void undoLast();
