// The print box (Ctrl+P).
#pragma once

void showPrintDialog();
