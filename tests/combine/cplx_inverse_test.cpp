// Gauss-Jordan inversion without row exchange: exact results for the regular
// cases, the pivot floor, the skip rule for the pivot column and NaN spread.
#include "combine/cplx_inverse.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "combine_fixture.h"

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

}  // namespace
}  // namespace optcomb::test
