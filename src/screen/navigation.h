// Moving the selection bar and the window over the account; hiding the older pointed part.
#pragma once

void moveSelectionDown();
void moveSelectionUp();
void jumpToNextGroup();
void jumpToPreviousGroup();
void previousField();
void nextField();
void goToFirstDisplayed();
void goToEntryLine();
void pageUp();
void pageDown();
void displayFromSelected();
void displayAll();
