// The program's name and version, as the usage text, the exit screen and the help show them.
#pragma once

#include "platform/cp437.h"

inline constexpr const char* titleLine = "TALVOR  v0.1ß"_cp;
