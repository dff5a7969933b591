// The number layout's own paths: the time stamps' quick path (which values
// it takes, which it leaves to the full rounding, and that what it writes is
// the library's "%.16g" text), the digits of a sample's two parts taken out
// together, and whole result lines against the library.
#include "output/number_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "output/number_text.h"

namespace optcomb::number_layout {
namespace {

// The quick path's text of the positive value a, or nullptr when it refuses a.
bool quick_text(double a, std::string& text) {
    char out[40];
    StampHead head;
    const char* end = near_decimal_text(a, std::bit_cast<std::uint64_t>(a), out, head);
    if (end == nullptr) return false;
    text.assign(out, static_cast<std::size_t>(end - out));
    return true;
}

std::string library_text(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.16g", v);
    return text;
}

// Time stamps i * 0.000125 for i in [first, last), every step-th, as the
// tool computes them or as read back from their text.
struct StampRange {
    const char* name;
    std::int64_t first, last, step;
    bool read_back;
};

class QuickStamps : public ::testing::TestWithParam<StampRange> {};

// Where the 16th digit is finer than the spacing of doubles (8 to 10, 64 to
// 100, 512 to 1000) most stamps show digits behind the eighth fractional one.
TEST_P(QuickStamps, AreAllTakenAndMatchTheLibrary) {
    const StampRange& range = GetParam();
    int failures = 0;
    std::string text;
    for (std::int64_t i = range.first; i < range.last && failures < 10; i += range.step) {
        double t = static_cast<double>(i) * 0.000125;
        if (range.read_back) t = std::strtod(library_text(t).c_str(), nullptr);
        if (!quick_text(t, text)) {
            ADD_FAILURE() << library_text(t) << " refused";
            ++failures;
        } else if (text != library_text(t)) {
            ADD_FAILURE() << "\"" << text << "\" instead of \"" << library_text(t) << "\"";
            ++failures;
        }
    }
}

std::string library_line(double t, float re, float im);

// The same stamps as lines written by blocks, two lines at a time where
// both stamps allow it (the parts beside them take every layout).
TEST_P(QuickStamps, ByBlocksMatchTheLibrary) {
    const StampRange& range = GetParam();
    std::vector<double> t;
    std::vector<float> re, im;
    for (std::int64_t i = range.first; i < range.last; i += range.step) {
        double stamp = static_cast<double>(i) * 0.000125;
        if (range.read_back) stamp = std::strtod(library_text(stamp).c_str(), nullptr);
        t.push_back(stamp);
        re.push_back(static_cast<float>(i % 977) * 0.001f - 0.3f);
        im.push_back(static_cast<float>(i % 9973) * -0.0007f);
    }
    std::vector<char> out(t.size() * kResultLineMax);
    StampHead head;
    const char* end = out.data();
    for (std::size_t at = 0; at < t.size(); at += 1000) {
        const std::size_t count = std::min<std::size_t>(1000, t.size() - at);
        end = result_lines(&t[at], &re[at], &im[at], count, out.data() + (end - out.data()), head);
    }
    const std::string ours(out.data(), static_cast<std::size_t>(end - out.data()));
    int failures = 0;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < t.size() && failures < 10; ++i) {
        const std::string theirs = library_line(t[i], re[i], im[i]);
        if (ours.compare(pos, theirs.size(), theirs) != 0) {
            ADD_FAILURE() << "line " << i << ": \"" << ours.substr(pos, theirs.size())
                          << "\" instead of \"" << theirs << "\"";
            ++failures;
            pos = ours.find('\n', pos) + 1;
        } else {
            pos += theirs.size();
        }
    }
    EXPECT_EQ(pos, ours.size());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, QuickStamps,
    ::testing::Values(StampRange{"below_one", 1, 8000, 1, false},
                      StampRange{"one_to_eight", 8000, 64000, 1, false},
                      StampRange{"eight_to_ten", 64000, 80000, 1, false},
                      StampRange{"sixty_four_to_hundred", 512000, 800000, 1, false},
                      StampRange{"five_hundred_twelve_to_thousand", 4096000, 8000000, 3, false},
                      StampRange{"beyond_three_hours", 86400000, 87400000, 1, false},
                      StampRange{"read_back_below_one", 1, 8000, 1, true},
                      StampRange{"read_back_to_thousand", 8000, 10000000, 11, true}),
    [](const ::testing::TestParamInfo<StampRange>& info) { return std::string(info.param.name); });

struct QuickCase {
    const char* name;
    double value;
    bool taken;
};

class QuickPath : public ::testing::TestWithParam<QuickCase> {};

TEST_P(QuickPath, TakesOrRefusesTheValue) {
    const QuickCase& c = GetParam();
    std::string text;
    const bool taken = quick_text(c.value, text);
    EXPECT_EQ(taken, c.taken) << library_text(c.value);
    if (taken) {
        EXPECT_EQ(text, library_text(c.value));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickPath,
    ::testing::Values(
        // Digits behind the eighth fractional one: nines below s, zeros and a digit above it.
        QuickCase{"nines_below_a_half", std::nextafter(64.5, 0.0), true},
        QuickCase{"digit_above_a_half", std::nextafter(64.5, 100.0), true},
        QuickCase{"three_units_below", 64.5 - 2 * 0x1p-46, true},
        QuickCase{"too_far_to_tell", 64.5 - 4 * 0x1p-46, false},
        QuickCase{"nines_over_trailing_zeros", std::nextafter(512.25, 0.0), true},
        QuickCase{"nines_below_one", std::nextafter(0.5, 0.0), true},
        QuickCase{"digit_above_one_tenth", std::nextafter(0.1, 1.0), true},
        QuickCase{"exact_one", 1.0, true}, QuickCase{"exact_ten_thousandth", 0.0001, true},
        QuickCase{"just_above_one", std::nextafter(1.0, 2.0), true},
        QuickCase{"largest_quick", 9999999.99999999, true},
        // Below an integer the unit taken from s would borrow from its integer digits.
        QuickCase{"just_below_an_integer", std::nextafter(65.0, 0.0), false},
        // Below a power of ten the 16th digit is ten times finer.
        QuickCase{"just_below_one", std::nextafter(1.0, 0.0), false},
        QuickCase{"just_below_a_hundred", std::nextafter(100.0, 0.0), false},
        QuickCase{"just_below_ten_thousandth", std::nextafter(0.0001, 0.0), false},
        // Outside the quick range.
        QuickCase{"below_ten_thousandth", 0.00009, false}, QuickCase{"ten_million", 1e7, false},
        QuickCase{"rounds_to_ten_million", 9999999.999999999, false},
        QuickCase{"huge", 1e300, false}, QuickCase{"subnormal", 0x1p-1060, false},
        QuickCase{"many_digits", 1.0 / 3.0 * 1e-3, false},
        // Exactly halfway between two 16-digit decimals (see StampPair).
        QuickCase{"halfway_rounds_down", 1000000.0009765625, false},
        QuickCase{"halfway_rounds_up", 1234567.0 + 3.0 / 1024, false}),
    [](const ::testing::TestParamInfo<QuickCase>& info) { return std::string(info.param.name); });

// A stamp as either line of a pair written by result_lines, beside a stamp
// of the same integer digits (the head already holding them): when either
// stamp is refused the pair goes line by line, and the two ways agree.
class StampPair : public ::testing::TestWithParam<QuickCase> {};

TEST_P(StampPair, EitherLineMatchesTheLibrary) {
    const double v = GetParam().value;
    const double partner = v >= 1 && v < 1e7 ? std::floor(v) + 0.25 : 0.25;
    for (const bool first : {true, false}) {
        const double t[2] = {first ? v : partner, first ? partner : v};
        const float re[2] = {0.125f, -3.5f}, im[2] = {-0.0625f, 1e-6f};
        StampHead head;
        char out[3 * kResultLineMax];
        result_line_at(&partner, re, im, out, head);
        const char* end = result_lines(t, re, im, 2, out, head);
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(end - out)),
                  library_line(t[0], re[0], im[0]) + library_line(t[1], re[1], im[1]))
            << (first ? "first" : "second") << " of the pair";
    }
}

// 10^6 <= k + j / 1024 < 10^7 (j odd) lies exactly halfway between two
// 16-digit decimals, u + 1/2 units of the 16th digit from s with u = 2 or
// u = -3: the only halfway points within the quick path's reach.
INSTANTIATE_TEST_SUITE_P(
    Cases, StampPair,
    ::testing::Values(QuickCase{"nines_below_a_half", std::nextafter(64.5, 0.0), true},
                      QuickCase{"digit_above_a_half", std::nextafter(64.5, 100.0), true},
                      QuickCase{"too_far_to_tell", 64.5 - 4 * 0x1p-46, false},
                      QuickCase{"far_above", 64.5 + 4 * 0x1p-46, false},
                      QuickCase{"nines_over_trailing_zeros", std::nextafter(512.25, 0.0), true},
                      QuickCase{"whole", 625.0, false},
                      QuickCase{"just_above_whole", std::nextafter(625.0, 1e3), true},
                      QuickCase{"just_below_whole", std::nextafter(625.0, 0.0), false},
                      QuickCase{"largest_quick", 9999999.99999999, true},
                      QuickCase{"halfway_rounds_down", 1000000.0009765625, false},
                      QuickCase{"halfway_rounds_up", 1234567.0 + 3.0 / 1024, false},
                      QuickCase{"halfway_near_ten_million", 9999999.0 + 1023.0 / 1024, false},
                      QuickCase{"many_digits", 625.0 + 1.0 / 3.0, false},
                      QuickCase{"below_one", 0.375, false}, QuickCase{"negative", -625.25, false},
                      QuickCase{"ten_million", 1e7, false},
                      QuickCase{"infinite", std::numeric_limits<double>::infinity(), false},
                      QuickCase{"nan", std::numeric_limits<double>::quiet_NaN(), false}),
    [](const ::testing::TestParamInfo<QuickCase>& info) { return std::string(info.param.name); });

std::string library_line(double t, float re, float im) {
    char text[128];
    const auto blank = [](const char* s) {
        return s[0] == '-' ? std::string(s) : " " + std::string(s);
    };
    std::string line;
    std::snprintf(text, sizeof text, "%.16g", t);
    line += blank(text) + " ";
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(re));
    line += blank(text) + " ";
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(im));
    return line + blank(text) + "\r\n";
}

std::string our_line(double t, float re, float im) {
    char out[kResultLineMax];
    return std::string(out, format_result_line(t, re, im, out));
}

struct LineCase {
    const char* name;
    double t;
    float re, im;
};

class ResultLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ResultLine, MatchesTheLibrary) {
    const LineCase& c = GetParam();
    EXPECT_EQ(our_line(c.t, c.re, c.im), library_line(c.t, c.re, c.im));
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kSubnormal = 0x1.8p-140f;
constexpr float kHalfway = 1234567.5f;        // left to the library
constexpr float kHalfwayBelowOne = 0x1p-11f;  // 0.00048828125, a tie as well

// Either part rare (zero, subnormal, infinite, NaN, a halfway point) with
// the other one ordinary, both rare, both ordinary of every layout.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultLine,
    ::testing::Values(LineCase{"ordinary", 0.000125, 0.03049941f, -0.005013086f},
                      LineCase{"exponents", 1e-5, 1.5e-7f, -2.5e12f},
                      LineCase{"integers", 12.0, 100.0f, -9999999.0f},
                      LineCase{"zero_real", 1.0, 0.0f, 0.25f},
                      LineCase{"zero_imaginary", 1.0, 0.25f, -0.0f},
                      LineCase{"subnormal_real", 2.0, -kSubnormal, 3.5f},
                      LineCase{"subnormal_imaginary", 2.0, 3.5f, kSubnormal},
                      LineCase{"infinite_real", 3.0, -kInf, 0.1f},
                      LineCase{"nan_imaginary", 3.0, 0.1f, kNaN},
                      LineCase{"halfway_real", 4.0, kHalfway, -0.7f},
                      LineCase{"halfway_imaginary", 4.0, -0.7f, -kHalfway},
                      LineCase{"both_rare", -0.0, kNaN, -kInf},
                      // The parts are formatted together, both in [1e-4, 1) the
                      // shortest way; one or both outside, each by its own layout.
                      LineCase{"both_below_one", 1.5, -0.9999999f, 0.0001000001f},
                      LineCase{"real_from_one", 1.5, 1.0f, -0.25f},
                      LineCase{"imaginary_below_ten_thousandth", 1.5, 0.25f, 9.999999e-5f},
                      LineCase{"both_outside", 1.5, -123.456f, 1e-30f},
                      LineCase{"up_to_one", 1.5, 0.99999997f, 0.5f},
                      LineCase{"up_to_ten_thousandth", 1.5, -0.5f, 9.9999997e-5f},
                      LineCase{"halfway_below_one", 1.5, -kHalfwayBelowOne, 0.5f},
                      LineCase{"subnormal_and_below_one", 1.5, 0.3f, -kSubnormal},
                      LineCase{"largest", 1e300, 3.4028235e38f, -1.1754944e-38f}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

#if OPTCOMB_PAIRED_PARTS
// The digits of two numbers at once, for every number below 10^8 in either
// lane (the other lane counting down), against a decimal counter.
TEST(DigitBytesPair, AreTheDigitsOfEveryNumberBelowTenToTheEight) {
    std::array<std::uint8_t, 8> up{}, down{9, 9, 9, 9, 9, 9, 9, 9};
    const auto bytes = [](const std::array<std::uint8_t, 8>& digits) {
        std::uint64_t b;
        std::memcpy(&b, digits.data(), 8);
        return b;
    };
    int failures = 0;
    for (std::uint32_t n = 0; n < 100000000 && failures < 10; ++n) {
        const __m128i both = digit_bytes_pair(_mm_set_epi64x(99999999 - n, n));
        const std::uint64_t low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(both));
        const std::uint64_t high =
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(both, both)));
        if (low != bytes(up) || high != bytes(down)) {
            ADD_FAILURE() << n << ": " << std::hex << low << " " << high;
            ++failures;
        }
        for (int i = 7; i >= 0 && ++up[i] == 10; --i) up[i] = 0;
        for (int i = 7; i >= 0 && down[i]-- == 0; --i) down[i] = 9;
    }
}
#endif

// Random lines: samples of every bit pattern mixed with ordinary ones, so
// that each part is now the rare one, now the ordinary one.
TEST(ResultLines, RandomLinesMatchTheLibrary) {
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> log_magnitude(-3.0, 1.0);
    const auto sample = [&]() {
        if (rng() % 4 == 0) return std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        const float v = static_cast<float>(std::pow(10.0, log_magnitude(rng)));
        return (rng() & 1) != 0 ? v : -v;
    };
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const double t = (rng() % 8 == 0) ? std::bit_cast<double>(rng())
                                          : static_cast<double>(rng() % 10000000) * 0.000125;
        const float re = sample(), im = sample();
        const std::string ours = our_line(t, re, im), theirs = library_line(t, re, im);
        if (ours != theirs) {
            ADD_FAILURE() << "\"" << ours << "\" instead of \"" << theirs << "\"";
            ++failures;
        }
    }
}

// Lines written one after another with one StampHead, as the result file
// writes them: the integer digits carried from a stamp to the next must
// never show in a line whose stamp has others.
struct StampRun {
    const char* name;
    std::vector<double> (*make)();
};

std::vector<double> steps_across(double first, double step, int count) {
    std::vector<double> t;
    for (int i = 0; i < count; ++i) t.push_back(first + step * i);
    return t;
}

class LinesWithOneHead : public ::testing::TestWithParam<StampRun> {};

TEST_P(LinesWithOneHead, MatchTheLibrary) {
    const std::vector<double> stamps = GetParam().make();
    StampHead head;
    int failures = 0;
    for (std::size_t i = 0; i < stamps.size() && failures < 10; ++i) {
        const float re = static_cast<float>(0.5 - 0.001 * static_cast<double>(i % 1000));
        char out[kResultLineMax];
        const std::string ours(out, result_line(stamps[i], re, -re, out, head));
        const std::string theirs = library_line(stamps[i], re, -re);
        if (ours != theirs) {
            ADD_FAILURE() << "line " << i << ": \"" << ours << "\" instead of \"" << theirs << "\"";
            ++failures;
        }
    }
}

// The same run written by blocks of 1 to 9 lines and one of the rest:
// lines in pairs, a pair refused as a whole when either stamp is, and the
// head carried from block to block.
TEST_P(LinesWithOneHead, MatchTheLibraryByBlocks) {
    const std::vector<double> stamps = GetParam().make();
    std::vector<float> re(stamps.size()), im(stamps.size());
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        re[i] = static_cast<float>(0.5 - 0.001 * static_cast<double>(i % 1000));
        im[i] = i % 5 == 0 ? 12.5f : -re[i];
    }
    std::vector<char> out(stamps.size() * kResultLineMax);
    StampHead head;
    char* end = out.data();
    std::size_t at = 0;
    for (std::size_t block = 1; at < stamps.size(); block = block % 9 + 1) {
        const std::size_t count = at + block + 100 >= stamps.size() ? stamps.size() - at : block;
        end = result_lines(&stamps[at], &re[at], &im[at], count, end, head);
        at += count;
    }
    std::string theirs;
    for (std::size_t i = 0; i < stamps.size(); ++i) theirs += library_line(stamps[i], re[i], im[i]);
    const std::string ours(out.data(), static_cast<std::size_t>(end - out.data()));
    if (ours != theirs) {
        std::size_t first = 0;
        while (first < ours.size() && first < theirs.size() && ours[first] == theirs[first])
            ++first;
        const std::size_t line_start = theirs.rfind('\n', first) + 1;
        ADD_FAILURE() << "from \"" << ours.substr(line_start, 60) << "\" instead of \""
                      << theirs.substr(line_start, 60) << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LinesWithOneHead,
    ::testing::Values(
        // Across 1, 10, 100 and 10^6 seconds, where the count of integer digits changes.
        StampRun{"across_one", [] { return steps_across(0.99, 0.000125, 200); }},
        StampRun{"across_ten", [] { return steps_across(9.999, 0.000125, 20000); }},
        StampRun{"across_hundred", [] { return steps_across(99.99, 0.000125, 200); }},
        StampRun{"across_a_million", [] { return steps_across(999999.99, 0.000125, 200); }},
        StampRun{"up_to_ten_million", [] { return steps_across(9999999.99, 0.000125, 200); }},
        // Stamps of other lines in between: zero, negative, huge, tiny, non-finite, halfway.
        StampRun{"mixed",
                 [] {
                     std::vector<double> t;
                     const double others[] = {0.0,
                                              -625.000125,
                                              1e300,
                                              1e-300,
                                              -0.0,
                                              std::numeric_limits<double>::infinity(),
                                              std::numeric_limits<double>::quiet_NaN(),
                                              1234567890123456.5,
                                              0.5,
                                              625.0};
                     for (int i = 0; i < 4000; ++i) {
                         t.push_back(625.0 + i * 0.000125);
                         if (i % 7 == 0) t.push_back(others[i % 10]);
                     }
                     return t;
                 }},
        // The values of the quick path's cases, each beside neighbours of
        // its own head and beside itself, paired with each other in turn.
        StampRun{"quick_cases",
                 [] {
                     std::vector<double> t;
                     const double values[] = {std::nextafter(64.5, 0.0),
                                              std::nextafter(64.5, 100.0),
                                              64.5 - 2 * 0x1p-46,
                                              64.5 - 4 * 0x1p-46,
                                              std::nextafter(512.25, 0.0),
                                              std::nextafter(0.5, 0.0),
                                              1.0,
                                              std::nextafter(1.0, 2.0),
                                              9999999.99999999,
                                              std::nextafter(65.0, 0.0),
                                              std::nextafter(100.0, 0.0),
                                              9999999.999999999,
                                              1.0 / 3.0 * 1e-3,
                                              625.99999999,
                                              625.00000001,
                                              -625.5};
                     for (double v : values) {
                         t.insert(t.end(), {v, v, std::nextafter(v, 1e300), v + 0.25, v});
                     }
                     return t;
                 }},
        // Whole seconds coming and going in random order.
        StampRun{"random_order",
                 [] {
                     std::mt19937_64 rng(13);
                     std::vector<double> t;
                     for (int i = 0; i < 100000; ++i)
                         t.push_back(static_cast<double>(rng() % 80000) * 0.000125 *
                                     ((rng() % 3) + 1));
                     return t;
                 }}),
    [](const ::testing::TestParamInfo<StampRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace optcomb::number_layout
