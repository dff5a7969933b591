// The rotation of a record: the quick double-precision cosine and sine must
// round to the very singles of the extended ones, wherever the turn lies; the
// turn and the phase taken without the extended type must be its bits.
#include "input/frequency_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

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

#if LDBL_MANT_DIG == 64 && !defined(OPTCOMB_EXT_DOUBLE) && defined(__SSE2__)
bool same_double(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A double and its neighbours: the exact midpoints between doubles and the
// values beside them are where rounding first to the extended type counts.
double near_midpoint(std::mt19937_64& rng, double centre) {
    const double up = std::nextafter(centre, INFINITY);
    const double mid = centre + (up - centre) / 2;  // rounds to a neighbour
    const double offset = std::ldexp(up - centre, -static_cast<int>(rng() % 16));
    switch (rng() % 4) {
        case 0:
            return mid;
        case 1:
            return centre + (up - centre) * 0.5 * (1.0 - offset / (up - centre));
        case 2:
            return up;
        default:
            return centre;
    }
}

// The turn without the extended type gives the bits of turn_fraction wherever
// it answers, and it answers nearly everywhere.
TEST(Turn, QuickTurnIsTheExtendedTurn) {
    std::mt19937_64 rng(1500);
    int answered = 0;
    int asked = 0;
    const auto check = [&](double fc, double t) {
        ++asked;
        double f;
        if (!detail::turn_fraction_quick(fc, t, f)) return;
        ++answered;
        const double expected = turn_fraction(fc, t);
        EXPECT_TRUE(same_double(f, expected))
            << std::hexfloat << "fc " << fc << " t " << t << ": " << f << " expected " << expected;
    };
    for (int k = 0; k < 200000; ++k) {
        const double u = static_cast<double>(rng() >> 11) * 0x1p-53;
        const double fc =
            (rng() % 2 ? 1 : -1) * std::ldexp(1.0 + u, static_cast<int>(rng() % 60) - 20);
        const double t =
            std::ldexp(static_cast<double>(rng() >> 11), -53 + static_cast<int>(rng() % 80) - 40);
        check(fc, t);
        check(fc, -t);
        // A product at, beside or near a midpoint between two doubles: fc a
        // small odd integer, t the product's quotient by it.
        const double odd = static_cast<double>(2 * (rng() % 1000) + 1);
        const double target =
            near_midpoint(rng, std::ldexp(1.0 + u, static_cast<int>(rng() % 40) - 12));
        const double tq = target / odd;
        for (int step = -2; step <= 2; ++step) {
            double tt = tq;
            for (int s = 0; s < std::abs(step); ++s)
                tt = std::nextafter(tt, step > 0 ? INFINITY : 0.0);
            check(odd, tt);
            check(-odd, tt);
        }
    }
    // Captures: the stamps of 8 kHz and common frequencies.
    for (double fc : {1500.0, 1000.0, -1234.5678, 0.1, 3.0e6})
        for (int i = 0; i < 20000; ++i) check(fc, i * 0.000125);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double t :
         {0.0, -0.0, 1e-310, -1e-310, 0x1p-12, -0x1p-12, 0x1p52, -0x1p52, 1e300, inf, nan})
        check(1.0, t);
    EXPECT_GT(answered, asked * 9 / 10);
}

// The phase's two parts without the extended type are those of the extended
// product wherever the quick split answers.
TEST(Turn, QuickPhaseIsTheExtendedPhase) {
    std::mt19937_64 rng(2);
    int answered = 0;
    int asked = 0;
    const auto check = [&](double f) {
        if (!(f > 0.0 && f <= 1.0)) return;
        ++asked;
        double hi;
        double lo;
        if (!detail::phase_quick(f, hi, lo)) return;
        ++answered;
        const Ext phi = ext(f) * ext(kTwoPiSingle);
        const double hi_x = to_double(phi);
        const double lo_x = to_double(phi - ext(hi_x));
        EXPECT_TRUE(same_double(hi, hi_x) && same_double(lo, lo_x))
            << std::hexfloat << "f " << f << ": " << hi << " " << lo << " expected " << hi_x << " "
            << lo_x;
    };
    for (int k = 0; k < 300000; ++k) {
        check(std::ldexp(static_cast<double>(rng() >> 11), -53 - static_cast<int>(rng() % 8)));
        // The product at, beside or near a midpoint between two doubles, or a
        // power of two (the binade changes below it).
        const double u = static_cast<double>(rng() >> 11) * 0x1p-53;
        const double target =
            rng() % 8 == 0 ? std::ldexp(1.0, static_cast<int>(rng() % 3))
                           : near_midpoint(rng, std::ldexp(1.0 + u, static_cast<int>(rng() % 3)));
        const double fq = target / kTwoPiSingle;
        for (int step = -2; step <= 2; ++step) {
            double ff = fq;
            for (int s = 0; s < std::abs(step); ++s)
                ff = std::nextafter(ff, step > 0 ? INFINITY : 0.0);
            check(ff);
        }
    }
    check(1.0);
    check(0x1p-1074);
    check(std::nextafter(1.0, 0.0));
    EXPECT_GT(answered, asked * 9 / 10);
}
#endif

// Samples shifted two at a time in double precision against shift_sample
// one by one, bit for bit: random rotations and samples of every size, the
// specials, and parts that fall on a midpoint between singles (normal or
// subnormal) or a little beside one, where rounding first to double would
// decide otherwise.
TEST(Shift, TwoSamplesAtATimeAsOneByOne) {
    std::mt19937_64 rng(23);
    const auto random_single = [&]() {
        switch (rng() % 8) {
            case 0:
                return std::ldexp(static_cast<float>(rng() % 2000) - 1000.0f,
                                  static_cast<int>(rng() % 300) - 160);
            case 1: {
                const float specials[] = {0.0f,
                                          -0.0f,
                                          std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(),
                                          std::numeric_limits<float>::quiet_NaN(),
                                          std::numeric_limits<float>::max(),
                                          std::numeric_limits<float>::denorm_min(),
                                          1e-40f};
                return specials[rng() % 8];
            }
            default:
                return static_cast<float>(static_cast<double>(rng() >> 11) * 0x1p-52 - 1.0);
        }
    };
    struct Case {
        Rotation r;
        float a[3];
        float b[3];
    };
    std::vector<Case> cases;
    for (const float beside : {0.0f, 0x1p-60f, -0x1p-60f}) {
        cases.push_back(Case{Rotation{0.75f, beside},
                             {2.0f + 0x1p-22f, 1.0f, 2.0f + 0x1p-22f},
                             {1.0f, 0.5f, -1.0f}});
        cases.push_back(Case{Rotation{beside, 0.75f},
                             {1.0f, 0.25f, -1.0f},
                             {2.0f + 0x1p-22f, 2.0f + 0x1p-22f, -2.0f - 0x1p-22f}});
    }
    // The same among subnormal singles: c a = 1.5 2^-149, s b = 0 or +-2^-210.
    for (const float beside : {0.0f, 0x1p-100f, -0x1p-100f}) {
        cases.push_back(Case{Rotation{0.75f, beside},
                             {0x1p-148f, 1.0f, -0x1p-148f},
                             {0x1p-110f, 0x1p-110f, -0x1p-110f}});
    }
    for (int k = 0; k < 100000; ++k) {
        const double f = static_cast<double>(rng() >> 11) * 0x1p-53;
        Case c{rotation_for(1.0, f), {}, {}};
        for (int q = 0; q < 3; ++q) {
            c.a[q] = random_single();
            c.b[q] = random_single();
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        for (const std::int64_t m : {2, 3}) {
            float re[3];
            float im[3];
            std::memcpy(re, c.a, sizeof re);
            std::memcpy(im, c.b, sizeof im);
            shift_samples(c.r, re, im, m);
            for (std::int64_t j = 0; j < m; ++j) {
                float x;
                float y;
                shift_sample(c.r, c.a[j], c.b[j], x, y);
                EXPECT_TRUE(same_bits(re[j], x) && same_bits(im[j], y))
                    << std::hexfloat << c.r.c << " " << c.r.s << " sample " << c.a[j] << " "
                    << c.b[j] << ": " << re[j] << " " << im[j] << " expected " << x << " " << y;
            }
        }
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
