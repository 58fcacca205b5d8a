// The account of the benchmarks: 9,999 operations over about ten years, always the same.
#pragma once

#include <vector>

inline constexpr int benchOperationCount = 9999;

// The account file's bytes (header, then the records), as talvor.dat holds them. The first
// operation is not pointed and is alone on the earliest date.
std::vector<unsigned char> generatedAccountImage();
