#include "editing/insert_delete.h"

void insertOperation() {}
void deleteOperation() {}
void copyPrevious() {}
void clearField() {}
