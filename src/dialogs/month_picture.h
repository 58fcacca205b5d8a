// F7: the month's picture, over the whole screen in the register's colours. For the month
// chosen (← and → change it; it opens on today's), each category's debits and credits with a
// bar of block characters, the largest first, the month's totals and its balance at its start
// and end; below, the balance at the end of each of the last twelve months as a bar chart.
// Entrée opens the results view on the category's operations of the month; Ctrl+P prints the
// picture (an A4 page drawn by talvor-export); Alt+E shows euros or francs as the register does.
#pragma once

#include "core/categories.h"

// The month shown, its categories summed (computeMonthPicture).
extern MonthPicture picture;

void showMonthPicture();
// No month shown (for tests).
void resetMonthPicture();

// The rows of categories the view shows at the screen's height.
int monthPictureListRows();
