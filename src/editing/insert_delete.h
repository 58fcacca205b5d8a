// Insertion, deletion, copying from the previous operation, clearing a field.
#pragma once

void insertOperation();
void deleteOperation();
void copyPrevious();
void clearField();
