// Gauss-Jordan inversion without row exchange: exact results for the regular
// cases, the pivot floor, the skip rule for the pivot column and NaN spread.
#include "combine/cplx_inverse.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "combine_fixture.h"
#include "numeric/extended.h"

namespace optcomb::test {
namespace {

struct InverseCase {
    const char* name;
    std::int32_t m;
    std::vector<C> a;         // row-major
    std::vector<C> expected;  // row-major; NaN parts match any NaN
};

void PrintTo(const InverseCase& c, std::ostream* os) {
    *os << c.name;
}

const float kTwoThirds = from_bits(0x3f2aaaabu);
const float kOneThird = from_bits(0x3eaaaaabu);

const InverseCase kInverseCases[] = {
    // M = 1: (a / g, -b / g) with g = 25.
    {"OneByOne", 1, {C(3, 4)}, {C(from_bits(0x3df5c28fu), from_bits(0xbe23d70au))}},
    {"Identity",
     3,
     {C(1, 0), C(0, 0), C(0, 0), C(0, 0), C(1, 0), C(0, 0), C(0, 0), C(0, 0), C(1, 0)},
     {C(1, 0), C(0, 0), C(0, 0), C(0, 0), C(1, 0), C(0, 0), C(0, 0), C(0, 0), C(1, 0)}},
    // Element by element: 1/2 and 1/(4i) = -i/4.
    {"Diagonal",
     2,
     {C(2, 0), C(0, 0), C(0, 0), C(0, 4)},
     {C(0.5f, 0), C(0, 0), C(0, 0), C(0, -0.25f)}},
    // (1/3) [[2, -i], [i, 2]], with 2/3 and 1/3 as rounded by the elimination.
    {"Hermitian",
     2,
     {C(2, 0), C(0, 1), C(0, -1), C(2, 0)},
     {C(kTwoThirds, 0), C(0, -kOneThird), C(0, kOneThird), C(kTwoThirds, 0)}},
    // Regular, but its first pivot is 0 and nothing exchanges rows: all zero.
    {"NeedsRowExchange",
     2,
     {C(0, 0), C(1, 0), C(1, 0), C(0, 0)},
     {C(0, 0), C(0, 0), C(0, 0), C(0, 0)}},
    // N = 1 in the statistics: the floor at every pivot, a zero result.
    {"AllZero", 2, {C(0, 0), C(0, 0), C(0, 0), C(0, 0)}, {C(0, 0), C(0, 0), C(0, 0), C(0, 0)}},
    // A channel without noise: its row and column of the result are zero.
    {"ZeroRowAndColumn",
     2,
     {C(0, 0), C(0, 0), C(0, 0), C(2, 0)},
     {C(0, 0), C(0, 0), C(0, 0), C(0.5f, 0)}},
    // |pivot| = 2^-74: g = 2^-148 is still a (subnormal) single, so 1/pivot.
    {"SmallPivotAboveFloor", 1, {C(0x1p-74f, 0)}, {C(0x1p74f, 0)}},
    // |pivot| = 2^-75: g = 2^-150 rounds to 0 (tie to even) and gets the floor,
    // so the result is 2^-75 / 1e-37, not 2^75.
    {"PivotAtFloorBoundary", 1, {C(0x1p-75f, 0)}, {C(from_bits(0x5770bdc2u), 0)}},
    {"PivotBelowFloorBoundary", 1, {C(0x1p-76f, 0)}, {C(from_bits(0x56f0bdc2u), 0)}},
    // A NaN pivot gets the floor; its NaN carries into row 1 of the result.
    {"NanPivot",
     2,
     {C(kNaN, 0), C(0, 0), C(0, 0), C(1, 0)},
     {C(kNaN, kNaN), C(kNaN, kNaN), C(0, 0), C(1, 0)}},
    // A(2,1) = NaN + 0i counts as zero: row 2 is skipped.
    {"NanWithZeroInPivotColumnSkipped",
     2,
     {C(1, 0), C(0, 0), C(kNaN, 0), C(1, 0)},
     {C(1, 0), C(0, 0), C(0, 0), C(1, 0)}},
    {"NanWithNanInPivotColumnSkipped",
     2,
     {C(1, 0), C(0, 0), C(kNaN, kNaN), C(1, 0)},
     {C(1, 0), C(0, 0), C(0, 0), C(1, 0)}},
    // A(2,1) = NaN + 1i counts as non-zero: row 2 is eliminated and goes NaN.
    {"NanWithNonzeroInPivotColumnEliminated",
     2,
     {C(1, 0), C(0, 0), C(kNaN, 1), C(1, 0)},
     {C(1, 0), C(0, 0), C(kNaN, kNaN), C(kNaN, kNaN)}},
};

class InverseCaseTest : public ::testing::TestWithParam<InverseCase> {};

TEST_P(InverseCaseTest, ResultBitExact) {
    const InverseCase& c = GetParam();
    OwnedMatrix a(c.m, c.a);
    OwnedMatrix b(c.m);
    // Garbage in B: every element must be written.
    for (std::int32_t q = 0; q < c.m * c.m; ++q) b.a.re[q] = b.a.im[q] = 7.0f;
    invert_cplx_matrix(a.a, b.a, c.m);
    for (std::size_t q = 0; q < c.expected.size(); ++q) {
        SCOPED_TRACE("element " + std::to_string(q));
        EXPECT_TRUE(same_float(c.expected[q].real(), b.a.re[q]));
        EXPECT_TRUE(same_float(c.expected[q].imag(), b.a.im[q]));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InverseCaseTest, ::testing::ValuesIn(kInverseCases),
                         [](const ::testing::TestParamInfo<InverseCase>& info) {
                             return std::string(info.param.name);
                         });

// Identical channels give a singular matrix: nothing guards it, pivot 2 is
// exactly 0 after the elimination, so row 2 of the result is zero and row 1
// keeps what pivot 1 left in it.
TEST(InvertCplxMatrix, SingularFromIdenticalChannelsGivesZeroRow) {
    OwnedMatrix a(2, {C(1, 0), C(1, 0), C(1, 0), C(1, 0)});
    OwnedMatrix b(2);
    invert_cplx_matrix(a.a, b.a, 2);
    EXPECT_TRUE(same_float(0.0f, b.a.re[2]));
    EXPECT_TRUE(same_float(0.0f, b.a.re[3]));
    EXPECT_TRUE(same_float(1.0f, b.a.re[0]));
    EXPECT_TRUE(same_float(0.0f, b.a.re[1]));
}

// A(2,2) after pivot 1 is (fr t + Re A(2,2)) - fi Im A(1,2) with fr t =
// (1 + 2^-12)^2 and fi Im A(1,2) = -2^-60: just above a single-precision
// midpoint in the extended type, a tie with a double intermediate.  The
// second pivot, and so Re B(2,2) = 1 / A(2,2), differ in the last bits.
TEST(InvertCplxMatrix, EliminationStepKeepsExtendedPrecision) {
    const float u = 1.0f + 0x1p-12f;
    const float v = 0x1p-30f;
    OwnedMatrix a(2, {C(1, 0), C(u, v), C(-u, v), C(0, 0)});
    OwnedMatrix b(2);
    invert_cplx_matrix(a.a, b.a, 2);
    EXPECT_EQ(bits(b.a.re[3]), 0x3f7fe002u);  // double: 0x3f7fe004
    EXPECT_EQ(bits(b.a.im[3]), 0u);
}

// The inversion step by step as written, every formula in the extended type:
// the reference that any quicker row update must equal.
void invert_literally(std::vector<float>& are, std::vector<float>& aim, std::vector<float>& bre,
                      std::vector<float>& bim, std::int64_t m) {
    for (std::int64_t r = 0; r < m; ++r)
        for (std::int64_t k = 0; k < m; ++k) {
            bre[r * m + k] = r == k ? 1.0f : 0.0f;
            bim[r * m + k] = 0.0f;
        }
    const auto update = [](float& xr, float& xi, float pr, float pi, Ext fr, Ext fi) {
        const Ext t = ext(pr);
        xr = to_single((fr * t + ext(xr)) - fi * ext(pi));
        xi = to_single((fr * ext(pi) + ext(xi)) + fi * t);
    };
    for (std::int64_t p = 0; p < m; ++p) {
        const float pr = are[p * m + p];
        const float pi = aim[p * m + p];
        float g = to_single(ext(pr) * ext(pr) + ext(pi) * ext(pi));
        if (g == 0.0f || g != g) g = 1e-37f;
        const float fr = to_single(ext(pr) / ext(g));
        const float fi = to_single(-ext(pi) / ext(g));
        are[p * m + p] = 1.0f;
        aim[p * m + p] = 0.0f;
        for (std::int64_t k = 0; k < m; ++k) {
            const Ext t = ext(bre[p * m + k]);
            bre[p * m + k] = to_single(ext(fr) * t - ext(fi) * ext(bim[p * m + k]));
            bim[p * m + k] = to_single(ext(fi) * t + ext(fr) * ext(bim[p * m + k]));
        }
        for (std::int64_t k = p + 1; k < m; ++k) {
            const Ext t = ext(are[p * m + k]);
            are[p * m + k] = to_single(ext(fr) * t - ext(fi) * ext(aim[p * m + k]));
            aim[p * m + k] = to_single(ext(fi) * t + ext(fr) * ext(aim[p * m + k]));
        }
        for (std::int64_t r = 0; r < m; ++r) {
            const float cr = are[r * m + p];
            const float ci = aim[r * m + p];
            if (r == p || !(cr < 0.0f || cr > 0.0f || ci < 0.0f || ci > 0.0f)) continue;
            const Ext er = ext(-cr);
            const Ext ei = ext(-ci);
            are[r * m + p] = 0.0f;
            aim[r * m + p] = 0.0f;
            for (std::int64_t k = 0; k < m; ++k)
                update(bre[r * m + k], bim[r * m + k], bre[p * m + k], bim[p * m + k], er, ei);
            for (std::int64_t k = p + 1; k < m; ++k)
                update(are[r * m + k], aim[r * m + k], are[p * m + k], aim[p * m + k], er, ei);
        }
    }
}

// Inverts a by the library and by the literal steps; every bit must agree.
void expect_literal_inverse(const std::vector<C>& a, std::int32_t m) {
    OwnedMatrix quick_a(m, a);
    OwnedMatrix quick_b(m);
    invert_cplx_matrix(quick_a.a, quick_b.a, m);
    const std::size_t mm = static_cast<std::size_t>(m) * static_cast<std::size_t>(m);
    std::vector<float> are(mm), aim(mm), bre(mm), bim(mm);
    for (std::size_t q = 0; q < mm; ++q) {
        are[q] = a[q].real();
        aim[q] = a[q].imag();
    }
    invert_literally(are, aim, bre, bim, m);
    for (std::size_t q = 0; q < mm; ++q) {
        ASSERT_TRUE(same_float(bre[q], quick_b.a.re[q])) << "re " << q;
        ASSERT_TRUE(same_float(bim[q], quick_b.a.im[q])) << "im " << q;
    }
}

// The 2 x 2 case above as the first two rows of a 3 x 3 matrix, where the
// element stands in the middle of a row update rather than at its end.
TEST(InvertCplxMatrix, ElementNearAMidpointInAPairOfColumns) {
    const float u = 1.0f + 0x1p-12f;
    const float v = 0x1p-30f;
    const double naive = (static_cast<double>(u) * u + 0.0) - (-static_cast<double>(v)) * v;
    const float formula = to_single((ext(u) * ext(u) + ext(0.0f)) - ext(-v) * ext(v));
    ASSERT_NE(bits(static_cast<float>(naive)), bits(formula)) << "no hazard in double";
    expect_literal_inverse({C(1, 0), C(u, v), C(0.5f, 0.25f),  //
                            C(-u, v), C(0, 0), C(0.75f, 0),    //
                            C(0.3f, -0.2f), C(0.1f, 0.6f), C(2, 1)},
                           3);
}

// Random matrices, Hermitian as covariances are and not, with zeros,
// infinities and NaNs now and then, of even and odd orders.
TEST(InvertCplxMatrix, RandomMatricesEqualTheLiteralSteps) {
    std::mt19937 gen(2026);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::int32_t m : {3, 4, 7, 16, 41}) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE("M=" + std::to_string(m) + " round " + std::to_string(round));
            std::vector<C> a(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
            for (std::int32_t j = 0; j < m; ++j) {
                for (std::int32_t k = 0; k < m; ++k) {
                    C x(u(gen), u(gen));
                    const int pick = static_cast<int>(gen() % 64);
                    if (round >= 8 && pick == 0) x = C(0, 0);
                    if (round >= 10 && pick == 1) x = C(std::numeric_limits<float>::infinity(), 0);
                    if (round >= 10 && pick == 2) x = C(std::numeric_limits<float>::quiet_NaN(), 1);
                    a[static_cast<std::size_t>(j * m + k)] = x;
                }
            }
            if (round % 2 == 0) {
                // Hermitian with a strong diagonal, as a noise covariance.
                for (std::int32_t j = 0; j < m; ++j) {
                    for (std::int32_t k = 0; k < j; ++k)
                        a[static_cast<std::size_t>(j * m + k)] =
                            std::conj(a[static_cast<std::size_t>(k * m + j)]);
                    a[static_cast<std::size_t>(j * m + j)] = C(static_cast<float>(m) + u(gen), 0);
                }
            }
            expect_literal_inverse(a, m);
        }
    }
}

}  // namespace
}  // namespace optcomb::test
