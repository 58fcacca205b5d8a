/*
 * Fills a list of operations in one pass, drawing each one's date step, kind, label, amount and
 * flags from a single pseudo-random sequence, then copies a 10-byte header and the raw records
 * into one buffer. The generator starts from a fixed state on each call, so the bytes repeat.
 * Adding, removing or reordering a draw changes the operations that follow it.
 */
#include "generated_account.h"

#include "core/account.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A small generator of our own, so that every platform builds the same account.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // A xorshift step. The state must not be zero, since shifts and xors of zero would give zero
    // forever.
    std::uint32_t next() {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
    // Gives 0 to n - 1; n must be positive.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

int daysIn(int month, int year) {
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && year % 4 == 0 ? 29 : lengths[month - 1];
}

// CP437 labels: é is 0x82, è 0x8A, ç 0x87.
constexpr const char* debitLabels[] = {
    "Loyer",
    "EDF",
    "Supermarch\x82",
    "Essence",
    "Pharmacie",
    "Boulangerie",
    "T\x82l\x82phone",
    "Assurance auto",
    "Imp\x93ts",
    "Cin\x82ma",
    "Librairie",
    "Garage",
    "Le\x87on de piano",
    "Restaurant",
    "Retrait DAB",
    "Pressing",
    "Cadeau anniversaire",
    "Biblioth\x8Aque",
};
constexpr const char* creditLabels[] = {
    "Salaire",
    ("Remboursement S\x82"
     "cu"), // the hexadecimal escape must end before the "c"
    "Allocations",
    "Virement \x82pargne",
    "Vente v\x82lo",
};

} // namespace

std::vector<unsigned char> generatedAccountImage() {
    Random random;
    std::vector<Operation> ops(benchOperationCount);
    int day = 2, month = 1, year = 2001;
    int cheque = 1200;
    for (int i = 0; i < benchOperationCount; ++i) {
        Operation& op = ops[static_cast<std::size_t>(i)];
        std::memset(&op, 0, sizeof op);
        // About 2.7 operations a day: 9,999 of them reach into 2011. The first is alone on
        // its date.
        if (i == 1 || (i > 1 && random.chance(37))) {
            // Dates only move forward, so the records come out in date order. From 31 January, day
            // 32 exceeds 31 and becomes 1 February.
            if (++day > daysIn(month, year)) {
                day = 1;
                if (++month > 12) month = 1, ++year;
            }
        }
        op.day = static_cast<std::uint8_t>(day);
        op.month = static_cast<std::uint8_t>(month);
        op.year = static_cast<std::int16_t>(year);
        // One draw picks the kind: 30% cheques, 15% card payments, 43% other debits, 12% credits.
        int kind = random.below(100);
        if (kind < 30) {
            std::snprintf(op.label, sizeof op.label, "Cheque %d", cheque++);
            // Drawn in whole cents: -5.00 down to -404.99.
            op.amount = -(random.below(40000) + 500) / 100.0;
        } else if (kind < 45) {
            std::snprintf(op.label, sizeof op.label, "Carte bleue %02d/%02d", day, month);
            op.amount = -(random.below(20000) + 100) / 100.0;
        } else if (kind < 88) {
            std::snprintf(op.label, sizeof op.label, "%s",
                          debitLabels[random.below(sizeof debitLabels / sizeof *debitLabels)]);
            op.amount = -(random.below(150000) + 100) / 100.0;
        } else {
            std::snprintf(op.label, sizeof op.label, "%s",
                          creditLabels[random.below(sizeof creditLabels / sizeof *creditLabels)]);
            op.amount = (random.below(1500000) + 10000) / 100.0;
        }
        if (random.chance(2)) op.amount = 0.0;
        // The first operation skips this draw, because i > 0 is tested first.
        op.pointed = i > 0 && random.chance(80) ? 1 : 0;
        op.marked = random.chance(1) ? 1 : 0;
    }

    std::vector<unsigned char> image(10 + sizeof(Operation) * ops.size());
    image[0] = 0; // real running balances
    image[1] = 0; // francs
    const std::int32_t displayFrom = 0, count = benchOperationCount;
    // Copied bytewise because offsets 2 and 6 need not be aligned for a 32-bit integer.
    std::memcpy(&image[2], &displayFrom, 4);
    std::memcpy(&image[6], &count, 4);
    // The memory layout of Operation is the record format here. Clearing each record first keeps
    // the bytes after a short label at zero.
    std::memcpy(&image[10], ops.data(), sizeof(Operation) * ops.size());
    return image;
}
