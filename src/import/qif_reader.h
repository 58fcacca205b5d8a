// QIF: the parts shared with format detection.
#pragma once

#include <string_view>

// Whether one of the first lines of the text starts with "!Type:" (or the file opens with an
// "!Account" or "!Option" block), as every QIF file does.
bool looksLikeQif(std::string_view bytes);
