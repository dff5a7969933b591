// The rotation of a record: the quick double-precision cosine and sine must
// round to the very singles of the extended ones, wherever the turn lies.
#include "input/frequency_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace optcomb {
namespace {

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_as_extended(double fc, double t) {
    const Rotation quick = rotation_for(fc, t);
    const double f = turn_fraction(fc, t);
    const Rotation exact = f == 0.0 ? Rotation{1.0f, -0.0f} : rotation_by_extended(f);
    EXPECT_TRUE(same_bits(quick.c, exact.c) && same_bits(quick.s, exact.s))
        << std::hexfloat << "fc " << fc << " t " << t << ": " << quick.c << " " << quick.s
        << " expected " << exact.c << " " << exact.s;
}

TEST(Rotation, MatchesTheExtendedFunctionsOnRandomTurns) {
    std::mt19937_64 rng(42);
    for (int k = 0; k < 300000; ++k) {
        const double f = std::ldexp(static_cast<double>(rng() >> 11), -53);
        expect_as_extended(1.0, f);
    }
}

TEST(Rotation, MatchesTheExtendedFunctionsNearQuarterTurnsAndEnds) {
    // Where a cosine or a sine comes close to zero or one.
    std::mt19937_64 rng(7);
    for (double centre : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        for (int k = 0; k < 20000; ++k) {
            const double offset =
                std::ldexp(static_cast<double>(rng() >> 11), -53 - static_cast<int>(rng() % 60));
            expect_as_extended(1.0, centre + offset);
            expect_as_extended(1.0, centre - offset);
        }
    }
}

TEST(Rotation, MatchesTheExtendedFunctionsWhereTheNearestQuarterTurnChanges) {
    // Odd eighths of a turn: the reduction to the nearest quarter turn
    // changes there, and its remainder is largest.
    std::mt19937_64 rng(8);
    for (double centre : {0.125, 0.375, 0.625, 0.875}) {
        for (int k = 0; k < 20000; ++k) {
            const double offset =
                std::ldexp(static_cast<double>(rng() >> 11), -53 - static_cast<int>(rng() % 60));
            expect_as_extended(1.0, centre + offset);
            expect_as_extended(1.0, centre - offset);
        }
    }
}

TEST(Rotation, MatchesTheExtendedFunctionsForTinyAndWholeTurns) {
    std::mt19937_64 rng(9);
    for (int k = 0; k < 20000; ++k) {
        // Down to the smallest subnormal fraction, and the fraction 1 that a
        // tiny negative product leaves.
        const double f = std::ldexp(static_cast<double>(rng() >> 11) + 1.0,
                                    -53 - static_cast<int>(rng() % 1022));
        expect_as_extended(1.0, f);
        expect_as_extended(1.0, -f);
    }
    expect_as_extended(1.0, 0x1p-1074);
    expect_as_extended(1.0, std::nextafter(1.0, 0.0));
}

TEST(Rotation, MatchesTheExtendedFunctionsForRealisticCaptures) {
    // fc * t with the time stamps of a capture at 8 kHz.
    for (double fc : {1000.0, -1234.5678, 0.1, 3.0e6}) {
        for (int i = 0; i < 20000; ++i) expect_as_extended(fc, i * 0.000125);
    }
}

TEST(Rotation, NanTurnGivesNan) {
    for (double fc : {INFINITY, -INFINITY, NAN}) {
        for (double t : {0.0, 0.5, -2.0}) {
            const Rotation r = rotation_for(fc, t);
            EXPECT_TRUE(std::isnan(r.c) && std::isnan(r.s)) << fc << " " << t;
        }
    }
}

}  // namespace
}  // namespace optcomb
