// The review of a bank statement: its lines in place of the register's window, each with the
// fate the matcher gives it, the live bank balance on row 1, the statement named on row 2; the
// user accepts lines one by one (or every unambiguous one) and F2 carries them out as the
// register's own changes. The plan is core/statement_review's.
#pragma once

extern int reviewTop;           // the first line shown
extern int reviewBar;           // the line under the bar
extern bool reviewMessageShown; // the status row says why F2 was refused, until the next key

// The review at its first line (for tests).
void resetReviewScreen();

// Shows the review of the plan read into `review`, until F2 or Escape; the register is drawn
// again as it closes.
void runStatementReview();
