#include "core/money.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// An amount times 100 is exact in a long double of 64 bits of mantissa or more, so that its
// rounding is the one of the exact decimal value, as printf's.
static_assert(std::numeric_limits<long double>::digits >= 64, "exact cents need 64 bits");

// The fixed-point text of value with 2 or 0 decimals; its length, or -1 when it needs more
// than 20 characters.
static int fixedText(double value, int decimals, char* out) {
    const long double scaled = static_cast<long double>(value) * (decimals == 2 ? 100.0L : 1.0L);
    const long double rounded = std::nearbyintl(scaled);
    if (!(std::fabs(rounded) < 1e18L)) return -1;
    unsigned long long units = static_cast<unsigned long long>(std::fabs(rounded));
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units > 0 || n < decimals + 1);
    int length = 0;
    if (rounded < 0) out[length++] = '-'; // a zero has no sign: rounded is then 0
    for (int i = n - 1; i >= 0; --i) {
        if (i == decimals - 1 && decimals > 0) out[length++] = '.';
        out[length++] = digits[i];
    }
    out[length] = '\0';
    return length;
}

void moneyCell(double value, int width, bool leftAligned, char* out) {
    char text[32];
    int length;
    if (!std::isfinite(value)) {
        length = std::snprintf(text, sizeof text, "%.2f", value); // what a damaged file holds
    } else {
        length = fixedText(value, 2, text);
        if (length < 0 || length > width) length = fixedText(value, 0, text);
    }
    if (length < 0 || length > width) {
        std::memset(out, '#', static_cast<std::size_t>(width));
        out[width] = '\0';
        return;
    }
    const int pad = width - length;
    if (leftAligned) {
        std::memcpy(out, text, static_cast<std::size_t>(length));
        std::memset(out + length, ' ', static_cast<std::size_t>(pad));
    } else {
        std::memset(out, ' ', static_cast<std::size_t>(pad));
        std::memcpy(out + pad, text, static_cast<std::size_t>(length));
    }
    out[width] = '\0';
}

void moneyOnPaper(double value, char* out) {
    char cell[24];
    moneyCell(value, 20, true, cell);
    std::size_t length = std::strlen(cell);
    while (length > 0 && cell[length - 1] == ' ')
        --length;
    // The units run from after the sign to the decimal point; what is not a number (the
    // overflow sign, what a damaged file holds) stays as it is.
    std::size_t first = cell[0] == '-' ? 1 : 0, point = first;
    while (point < length && cell[point] >= '0' && cell[point] <= '9')
        ++point;
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (i > first && i < point && (point - i) % 3 == 0)
            out[n++] = '\xE2', out[n++] = '\x80', out[n++] = '\xAF'; // U+202F
        out[n++] = i == point && cell[i] == '.' ? ',' : cell[i];
    }
    out[n] = '\0';
}

double roundedToCent(double value) {
    if (!(std::fabs(value) < 1e15)) return value;
    // The hundredths below the exact value, then which of them and the next the value is
    // nearer: x × 100 - (c + ½) computed with one rounding only, so that its sign is exact.
    double c = std::floor(value * 100.0);
    if (std::fma(value, 100.0, -c) < 0) c -= 1.0; // value × 100 was rounded up to c
    const double past = std::fma(value, 100.0, -(c + 0.5));
    if (past > 0 || (past == 0 && std::fmod(c, 2.0) != 0)) c += 1.0;
    return c / 100.0 + 0.0; // -0 becomes 0
}
