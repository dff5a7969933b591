// The number texts against the C library's "%.7g" / "%.16g" (with the leading
// blank) over millions of values chosen to hit the edges of the rounding and
// of the layout; "%.{P}g" of format_number for other precisions over the same
// kinds of edges at the P-th digit; and, on request (OPTCOMB_EXHAUSTIVE=1),
// over every float.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "output/number_text.h"

namespace optcomb {
namespace {

enum class Width { kSingle, kDouble };

// What the library prints, with the blank in front of a text without "-".
std::size_t library_text(double v, int precision, char* out) {
    const int n = std::snprintf(out + 1, kNumberTextMax + 7, "%.*g", precision, v);
    if (out[1] == '-') {
        std::memmove(out, out + 1, static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
    }
    out[0] = ' ';
    return static_cast<std::size_t>(n) + 1;
}

// The first difference between our text and the library's, or "" when none.
std::string mismatch(Width width, std::uint64_t bits) {
    char ours[kNumberTextMax + 8], theirs[kNumberTextMax + 8];
    std::memset(ours, 0x7f, sizeof ours);
    std::size_t n_ours, n_theirs;
    double v;
    if (width == Width::kSingle) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        v = static_cast<double>(f);
        n_ours = format_single(f, ours);
        n_theirs = library_text(v, 7, theirs);
    } else {
        v = std::bit_cast<double>(bits);
        n_ours = format_double(v, ours);
        n_theirs = library_text(v, 16, theirs);
    }
    bool beyond = false;
    for (std::size_t i = kNumberTextMax; i < sizeof ours; ++i) beyond |= ours[i] != 0x7f;
    if (!beyond && n_ours == n_theirs && std::memcmp(ours, theirs, n_ours) == 0) return "";
    char bits_text[32];
    std::snprintf(bits_text, sizeof bits_text, "%#llx", static_cast<unsigned long long>(bits));
    if (beyond) return std::string(bits_text) + ": written beyond kNumberTextMax";
    return std::string(bits_text) + ": \"" + std::string(ours, n_ours) + "\" instead of \"" +
           std::string(theirs, n_theirs) + "\"";
}

// 10^k, exactly, for k = 0 .. 17.
std::uint64_t digits_power(int k) {
    std::uint64_t p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    return p;
}

std::uint64_t single_bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
std::uint64_t double_bits(double d) {
    return std::bit_cast<std::uint64_t>(d);
}

// v and its neighbours up to `steps` units in the last place away, both signs.
void add_neighbours_single(std::vector<std::uint64_t>& out, float v, int steps) {
    if (!std::isfinite(v)) return;
    float up = v, down = v;
    out.push_back(single_bits(v));
    out.push_back(single_bits(-v));
    for (int i = 0; i < steps; ++i) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
        for (float w : {up, down, -up, -down}) out.push_back(single_bits(w));
    }
}

void add_neighbours_double(std::vector<std::uint64_t>& out, double v, int steps) {
    if (!std::isfinite(v)) return;
    double up = v, down = v;
    out.push_back(double_bits(v));
    out.push_back(double_bits(-v));
    for (int i = 0; i < steps; ++i) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
        for (double w : {up, down, -up, -down}) out.push_back(double_bits(w));
    }
}

// Decimal text "d.ddd...e<exp>" of `count` random digits ending in `last`.
std::string random_decimal(std::mt19937_64& rng, int count, char last, int exp) {
    std::string s;
    s += static_cast<char>('1' + rng() % 9);
    if (count > 1) {
        s += '.';
        for (int i = 1; i < count - 1; ++i) s += static_cast<char>('0' + rng() % 10);
        s += last == 0 ? static_cast<char>('0' + rng() % 10) : last;
    }
    return s + "e" + std::to_string(exp);
}

struct Family {
    const char* name;
    Width width;
    std::vector<std::uint64_t> (*make)();
};

std::vector<std::uint64_t> random_single_bits() {
    std::mt19937_64 rng(1);
    std::vector<std::uint64_t> out(500000);
    for (auto& b : out) b = rng() & 0xffffffffu;
    return out;
}

std::vector<std::uint64_t> random_double_bits() {
    std::mt19937_64 rng(2);
    std::vector<std::uint64_t> out(250000);
    for (auto& b : out) b = rng();
    return out;
}

// Random significands under every exponent, subnormals included.
std::vector<std::uint64_t> every_exponent_single() {
    std::mt19937_64 rng(3);
    std::vector<std::uint64_t> out;
    for (std::uint64_t e = 0; e < 255; ++e)
        for (int i = 0; i < 600; ++i)
            out.push_back((e << 23) | (rng() & 0x7fffff) | ((rng() & 1) << 31));
    for (std::uint64_t f = 1; f < 4096; ++f) out.push_back(f);  // the smallest subnormals
    return out;
}

std::vector<std::uint64_t> every_exponent_double() {
    std::mt19937_64 rng(4);
    std::vector<std::uint64_t> out;
    for (std::uint64_t e = 0; e < 2047; ++e)
        for (int i = 0; i < 100; ++i)
            out.push_back((e << 52) | (rng() & ((std::uint64_t{1} << 52) - 1)) |
                          ((rng() & 1) << 63));
    for (std::uint64_t f = 1; f < 4096; ++f) out.push_back(f);
    return out;
}

std::vector<std::uint64_t> powers_single() {
    std::vector<std::uint64_t> out;
    for (int k = -46; k <= 39; ++k)
        add_neighbours_single(out, std::strtof(("1e" + std::to_string(k)).c_str(), nullptr), 4);
    for (int e = -149; e <= 127; ++e) add_neighbours_single(out, std::ldexp(1.0f, e), 2);
    return out;
}

std::vector<std::uint64_t> powers_double() {
    std::vector<std::uint64_t> out;
    for (int k = -324; k <= 308; ++k)
        add_neighbours_double(out, std::strtod(("1e" + std::to_string(k)).c_str(), nullptr), 4);
    for (int e = -1074; e <= 1023; ++e) add_neighbours_double(out, std::ldexp(1.0, e), 2);
    return out;
}

// Values that round up across a power of ten: 9999999.5 * 10^j and the like.
std::vector<std::uint64_t> round_up_to_power_single() {
    std::vector<std::uint64_t> out;
    for (int k = -46; k <= 39; ++k) {
        for (const char* lead :
             {"9.9999995e", "9.9999994999e", "9.99999950001e", "9.999999e", "9.9999999e"})
            add_neighbours_single(out, std::strtof((lead + std::to_string(k)).c_str(), nullptr), 3);
    }
    add_neighbours_single(out, 9999999.5f, 3);
    return out;
}

std::vector<std::uint64_t> round_up_to_power_double() {
    std::vector<std::uint64_t> out;
    for (int k = -324; k <= 308; ++k) {
        for (const char* lead :
             {"9.9999999999999995e", "9.99999999999999949e", "9.999999999999999e"})
            add_neighbours_double(out, std::strtod((lead + std::to_string(k)).c_str(), nullptr), 3);
    }
    return out;
}

// Exact and near halfway points at the 7th / 16th digit.
std::vector<std::uint64_t> halfway_single() {
    std::mt19937_64 rng(5);
    std::vector<std::uint64_t> out;
    // Integers of 8 digits ending in 5 up to 2^24 are exact ties.
    for (std::uint32_t n = 10000005; n < 16777216; n += 30)
        out.push_back(single_bits(static_cast<float>(n)));
    // n + 0.5 and n + 0.25 / 0.75 for 7- and 6-digit n: exact ties as well.
    for (int i = 0; i < 50000; ++i) {
        const std::uint32_t n7 = 1000000 + static_cast<std::uint32_t>(rng() % 7388608);
        out.push_back(single_bits(static_cast<float>(n7) + 0.5f));
        const std::uint32_t n6 = 100000 + static_cast<std::uint32_t>(rng() % 900000);
        out.push_back(single_bits(static_cast<float>(n6) + 0.25f));
        out.push_back(single_bits(static_cast<float>(n6) + 0.75f));
    }
    // Eight digits ending in 5 at every exponent: at or next to a halfway point.
    for (int i = 0; i < 30000; ++i) {
        const int exp = static_cast<int>(rng() % 86) - 46;
        add_neighbours_single(out, std::strtof(random_decimal(rng, 8, '5', exp).c_str(), nullptr),
                              1);
    }
    return out;
}

std::vector<std::uint64_t> halfway_double() {
    std::mt19937_64 rng(6);
    std::vector<std::uint64_t> out;
    for (int i = 0; i < 40000; ++i) {
        // n + 0.5 for 16-digit n below 2^52: exact ties.
        const std::uint64_t n = 1000000000000000ull + rng() % 3503599627370496ull;
        out.push_back(double_bits(static_cast<double>(n) + 0.5));
        // 2^-j scaled: long exact expansions ending in 5.
        const double t =
            std::ldexp(static_cast<double>(rng() % 100000 * 2 + 1), -static_cast<int>(rng() % 60));
        out.push_back(double_bits(t));
        // Seventeen digits ending in 5 at every exponent.
        const int exp = static_cast<int>(rng() % 632) - 324;
        add_neighbours_double(out, std::strtod(random_decimal(rng, 17, '5', exp).c_str(), nullptr),
                              1);
    }
    return out;
}

// Integers around 2^24 and 2^53, where the spacing of values passes 1 and 2.
std::vector<std::uint64_t> integers_single() {
    std::vector<std::uint64_t> out;
    for (std::int64_t n = (1 << 24) - 3000; n <= (1 << 24) + 3000; ++n) {
        out.push_back(single_bits(static_cast<float>(n)));
        out.push_back(single_bits(static_cast<float>(-n)));
    }
    for (std::int64_t n = 9999000; n <= 10001000; ++n)
        out.push_back(single_bits(static_cast<float>(n)));
    return out;
}

std::vector<std::uint64_t> integers_double() {
    std::vector<std::uint64_t> out;
    const std::int64_t two53 = std::int64_t{1} << 53;
    for (std::int64_t n = two53 - 3000; n <= two53 + 3000; ++n) {
        out.push_back(double_bits(static_cast<double>(n)));
        out.push_back(double_bits(-static_cast<double>(n)));
    }
    for (std::int64_t n = 999999999999000; n <= 1000000000001000; ++n)
        out.push_back(double_bits(static_cast<double>(n)));
    for (std::int64_t n = 9999999999999000; n <= 10000000000001000; ++n)
        out.push_back(double_bits(static_cast<double>(n)));
    return out;
}

// Short decimals (few digits, trailing zeros to drop) at every exponent.
std::vector<std::uint64_t> short_decimals_single() {
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> out;
    for (int i = 0; i < 100000; ++i) {
        const int exp = static_cast<int>(rng() % 86) - 46;
        out.push_back(single_bits(std::strtof(
            random_decimal(rng, 1 + static_cast<int>(rng() % 7), 0, exp).c_str(), nullptr)));
    }
    return out;
}

std::vector<std::uint64_t> short_decimals_double() {
    std::mt19937_64 rng(8);
    std::vector<std::uint64_t> out;
    for (int i = 0; i < 100000; ++i) {
        const int exp = static_cast<int>(rng() % 632) - 324;
        out.push_back(double_bits(std::strtod(
            random_decimal(rng, 1 + static_cast<int>(rng() % 16), 0, exp).c_str(), nullptr)));
    }
    return out;
}

// Infinities and NaNs of both signs, quiet and signalling, several payloads.
std::vector<std::uint64_t> non_finite_single() {
    std::vector<std::uint64_t> out;
    for (std::uint64_t sign : {0ull, 1ull << 31})
        for (std::uint64_t frac : {0ull, 1ull, 0x400000ull, 0x7fffffull, 0x12345ull})
            out.push_back(sign | (0xffull << 23) | frac);
    return out;
}

std::vector<std::uint64_t> non_finite_double() {
    std::vector<std::uint64_t> out;
    for (std::uint64_t sign : {0ull, 1ull << 63})
        for (std::uint64_t frac : {0ull, 1ull, 1ull << 51, (1ull << 52) - 1, 0x123456789ull})
            out.push_back(sign | (0x7ffull << 52) | frac);
    return out;
}

// What the result file and the report hold: samples and time stamps.
std::vector<std::uint64_t> realistic_single() {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> log_magnitude(-3.0, 1.0);
    std::vector<std::uint64_t> out;
    for (int i = 0; i < 200000; ++i) {
        const float v = static_cast<float>(std::pow(10.0, log_magnitude(rng)));
        out.push_back(single_bits(rng() & 1 ? v : -v));
    }
    return out;
}

std::vector<std::uint64_t> time_stamps_double() {
    std::vector<std::uint64_t> out;
    for (int i = 0; i < 200000; ++i) out.push_back(double_bits(i * 0.000125));
    for (int i = 0; i < 100000; ++i) out.push_back(double_bits(i * 0.1));
    return out;
}

// Time stamps as a run reads them: the texts a capture holds, "%.16g" of
// i * 0.000125, converted back, up to 10^7 lines.
std::vector<std::uint64_t> read_time_stamps_double() {
    std::vector<std::uint64_t> out;
    char text[64];
    for (std::int64_t i = 0; i < 10000000; i += 7) {
        std::snprintf(text, sizeof text, "%.16g", static_cast<double>(i) * 0.000125);
        out.push_back(double_bits(std::strtod(text, nullptr)));
    }
    return out;
}

// Decimals with at most 8 fractional digits and 1 to 15 digits in all, from
// 10^-5 to 10^8, and their neighbours a few units in the last place away:
// some lie within half a unit of the 16th digit of the decimal, some do not.
std::vector<std::uint64_t> short_decimal_neighbours_double() {
    std::mt19937_64 rng(10);
    std::vector<std::uint64_t> out;
    char text[64];
    for (int i = 0; i < 60000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 15);
        std::uint64_t n = 1 + rng() % 9;
        for (int d = 1; d < digits; ++d) n = n * 10 + rng() % 10;
        // n * 10^exp10 with its first digit at 10^-5 .. 10^8, at most 8 digits behind the point.
        const int exp10 = std::max(-8, static_cast<int>(rng() % 14) - 5 - (digits - 1));
        std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(n), exp10);
        add_neighbours_double(out, std::strtod(text, nullptr), 3);
    }
    // Around every power of ten and every power of two of the quick range.
    for (int k = -6; k <= 8; ++k) add_neighbours_double(out, std::pow(10.0, k), 40);
    for (int e = -17; e <= 24; ++e) add_neighbours_double(out, std::ldexp(1.0, e), 40);
    return out;
}

// The line of a time stamp and the two parts, against the texts of each as
// format_double / format_single write them; "" when they agree.
std::string line_mismatch(float re, float im) {
    char line[kResultLineMax + 8], parts[kResultLineMax];
    std::memset(line, 0x7f, sizeof line);
    const std::size_t line_len = format_result_line(0.5, re, im, line);
    std::size_t len = format_double(0.5, parts);
    parts[len++] = ' ';
    len += format_single(re, parts + len);
    parts[len++] = ' ';
    len += format_single(im, parts + len);
    parts[len++] = '\r';
    parts[len++] = '\n';
    bool beyond = false;
    for (std::size_t i = kResultLineMax; i < sizeof line; ++i) beyond |= line[i] != 0x7f;
    if (!beyond && line_len == len && std::memcmp(line, parts, len) == 0) return "";
    char bits_text[64];
    std::snprintf(bits_text, sizeof bits_text, "%#x %#x", std::bit_cast<std::uint32_t>(re),
                  std::bit_cast<std::uint32_t>(im));
    if (beyond) return std::string(bits_text) + ": line written beyond kResultLineMax";
    return std::string(bits_text) + ": line \"" + std::string(line, line_len) + "\" instead of \"" +
           std::string(parts, len) + "\"";
}

// The two parts of a line are formatted together, and the pair takes a
// shorter way when both lie in [1e-4, 1): so the float of these bits goes
// into lines, as either part, beside itself, beside a float of the same
// kind of layout (a magnitude in [1e-4, 1) of its sign), and beside a float
// of any bits.
std::string part_mismatch(std::uint32_t bits) {
    const float v = std::bit_cast<float>(bits);
    const std::uint32_t mixed = bits * 0x9e3779b1u;
    constexpr std::uint32_t kBelowOneFirst = 0x38d1b718, kBelowOneEnd = 0x3f800000;
    const float below_one = std::bit_cast<float>(
        (kBelowOneFirst + mixed % (kBelowOneEnd - kBelowOneFirst)) | (mixed & 0x80000000u));
    const float any = std::bit_cast<float>(mixed ^ 0x5bd1e995u);
    for (const float other : {v, below_one, any}) {
        std::string diff = line_mismatch(v, other);
        if (diff.empty()) diff = line_mismatch(other, v);
        if (!diff.empty()) return diff;
    }
    return "";
}

class MatchesLibrary : public ::testing::TestWithParam<Family> {};

// Every single of a family also as a part of result lines.
TEST_P(MatchesLibrary, ForEveryValueOfTheFamily) {
    const Family& family = GetParam();
    const std::vector<std::uint64_t> values = family.make();
    std::size_t failures = 0;
    for (std::uint64_t bits : values) {
        std::string diff = mismatch(family.width, bits);
        if (diff.empty() && family.width == Width::kSingle)
            diff = part_mismatch(static_cast<std::uint32_t>(bits));
        if (!diff.empty() && ++failures <= 10) ADD_FAILURE() << diff;
    }
    EXPECT_EQ(failures, 0u) << "of " << values.size() << " values";
}

INSTANTIATE_TEST_SUITE_P(
    Families, MatchesLibrary,
    ::testing::Values(Family{"random_single_bits", Width::kSingle, random_single_bits},
                      Family{"random_double_bits", Width::kDouble, random_double_bits},
                      Family{"every_exponent_single", Width::kSingle, every_exponent_single},
                      Family{"every_exponent_double", Width::kDouble, every_exponent_double},
                      Family{"powers_single", Width::kSingle, powers_single},
                      Family{"powers_double", Width::kDouble, powers_double},
                      Family{"round_up_to_power_single", Width::kSingle, round_up_to_power_single},
                      Family{"round_up_to_power_double", Width::kDouble, round_up_to_power_double},
                      Family{"halfway_single", Width::kSingle, halfway_single},
                      Family{"halfway_double", Width::kDouble, halfway_double},
                      Family{"integers_single", Width::kSingle, integers_single},
                      Family{"integers_double", Width::kDouble, integers_double},
                      Family{"short_decimals_single", Width::kSingle, short_decimals_single},
                      Family{"short_decimals_double", Width::kDouble, short_decimals_double},
                      Family{"non_finite_single", Width::kSingle, non_finite_single},
                      Family{"non_finite_double", Width::kDouble, non_finite_double},
                      Family{"realistic_single", Width::kSingle, realistic_single},
                      Family{"time_stamps_double", Width::kDouble, time_stamps_double},
                      Family{"read_time_stamps_double", Width::kDouble, read_time_stamps_double},
                      Family{"short_decimal_neighbours_double", Width::kDouble,
                             short_decimal_neighbours_double}),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// The first difference between format_number(v, precision) and the
// library's "%.{precision}g", or "" when none.
std::string precision_mismatch(int precision, double v) {
    char ours[kNumberTextMax + 8], theirs[kNumberTextMax + 8];
    std::memset(ours, 0x7f, sizeof ours);
    const std::size_t n_ours = format_number(v, precision, ours);
    const std::size_t n_theirs = library_text(v, precision, theirs);
    bool beyond = false;
    for (std::size_t i = kNumberTextMax; i < sizeof ours; ++i) beyond |= ours[i] != 0x7f;
    if (!beyond && n_ours == n_theirs && std::memcmp(ours, theirs, n_ours) == 0) return "";
    char bits_text[64];
    std::snprintf(bits_text, sizeof bits_text, "P = %d, %#llx", precision,
                  static_cast<unsigned long long>(double_bits(v)));
    if (beyond) return std::string(bits_text) + ": written beyond kNumberTextMax";
    return std::string(bits_text) + ": \"" + std::string(ours, n_ours) + "\" instead of \"" +
           std::string(theirs, n_theirs) + "\"";
}

// A double from its decimal text.
double decimal(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// Families of doubles at the edges of rounding to P digits.
struct PrecisionFamily {
    const char* name;
    std::vector<double> (*make)(int precision);
};

std::vector<double> random_bits_at(int precision) {
    std::mt19937_64 rng(100 + static_cast<unsigned>(precision));
    std::vector<double> out(40000);
    for (double& v : out) v = std::bit_cast<double>(rng());
    return out;
}

// Random significands under every exponent, the smallest subnormals, and
// widened singles (9 digits tell every single apart).
std::vector<double> every_exponent_at(int precision) {
    std::mt19937_64 rng(200 + static_cast<unsigned>(precision));
    std::vector<double> out;
    for (std::uint64_t e = 0; e < 2047; ++e)
        for (int i = 0; i < 12; ++i)
            out.push_back(std::bit_cast<double>(
                (e << 52) | (rng() & ((std::uint64_t{1} << 52) - 1)) | ((rng() & 1) << 63)));
    for (std::uint64_t f = 1; f < 2048; ++f) out.push_back(std::bit_cast<double>(f));
    for (int i = 0; i < 20000; ++i)
        out.push_back(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(rng()))));
    return out;
}

// Powers of ten and of two and their neighbours, where the first digit and
// the notation change.
std::vector<double> powers_at(int) {
    std::vector<std::uint64_t> bits;
    for (int k = -324; k <= 308; ++k)
        add_neighbours_double(bits, decimal("1e" + std::to_string(k)), 3);
    for (int e = -1074; e <= 1023; ++e) add_neighbours_double(bits, std::ldexp(1.0, e), 1);
    std::vector<double> out;
    for (std::uint64_t b : bits) out.push_back(std::bit_cast<double>(b));
    return out;
}

// Values that round up across a power of ten at the P-th digit (P nines and
// a 5 behind them, a hair below and above), and P nines themselves.
std::vector<double> round_up_to_power_at(int precision) {
    // "9.99...9" of P nines, and the digits behind them.
    std::string lead = "9";
    lead.append(precision > 1 ? "." : "").append(static_cast<std::size_t>(precision - 1), '9');
    std::vector<std::uint64_t> bits;
    for (int k = -324; k <= 308; k += precision > 8 ? 1 : 2) {
        std::string e = "e";
        e.append(std::to_string(k));
        const char* const point = precision > 1 ? "" : ".";
        for (const char* behind : {"5", "4999", "50001", ""}) {
            std::string text = lead;
            text.append(*behind != 0 ? point : "").append(behind).append(e);
            add_neighbours_double(bits, decimal(text), 2);
        }
    }
    std::vector<double> out;
    for (std::uint64_t b : bits) out.push_back(std::bit_cast<double>(b));
    return out;
}

// Exact and near halfway points at the P-th digit: integers of P + 1 digits
// ending in 5, a P-digit integer plus a half, odd multiples of powers of
// two (exact expansions that end in 5), and P + 1 random digits ending in 5
// at every exponent with their neighbours.
std::vector<double> halfway_at(int precision) {
    std::mt19937_64 rng(300 + static_cast<unsigned>(precision));
    std::vector<std::uint64_t> bits;
    const std::uint64_t low = digits_power(precision - 1), high = digits_power(precision);
    for (int i = 0; i < 8000; ++i) {
        const std::uint64_t n = low + rng() % (high - low);
        if (n * 10 + 5 < (std::uint64_t{1} << 53))
            bits.push_back(double_bits(static_cast<double>(n * 10 + 5)));
        if (n < (std::uint64_t{1} << 52)) bits.push_back(double_bits(static_cast<double>(n) + 0.5));
        bits.push_back(double_bits(std::ldexp(static_cast<double>(rng() % 100000 * 2 + 1),
                                              -static_cast<int>(rng() % 70))));
        const int exp = static_cast<int>(rng() % 632) - 324;
        add_neighbours_double(bits, decimal(random_decimal(rng, precision + 1, '5', exp)), 1);
    }
    std::vector<double> out;
    for (std::uint64_t b : bits) out.push_back(std::bit_cast<double>(b));
    return out;
}

// Integers around 10^(P-1) and 10^P, where plain notation ends, and short
// decimals (trailing zeros to drop) of 1 to P digits at every exponent.
std::vector<double> integers_and_short_decimals_at(int precision) {
    std::mt19937_64 rng(400 + static_cast<unsigned>(precision));
    std::vector<double> out;
    for (const std::uint64_t power : {digits_power(precision - 1), digits_power(precision)})
        for (std::int64_t d = -300; d <= 300; ++d) {
            const double v = static_cast<double>(static_cast<std::int64_t>(power) + d);
            out.push_back(v);
            out.push_back(-v);
        }
    for (int i = 0; i < 20000; ++i) {
        const int exp = static_cast<int>(rng() % 632) - 324;
        out.push_back(
            decimal(random_decimal(rng, 1 + static_cast<int>(rng() % precision), 0, exp)));
    }
    return out;
}

// Zeros, the ends of the range, infinities and NaNs of both signs, quiet and
// signalling.
std::vector<double> extremes_at(int) {
    std::vector<double> out{0.0,
                            -0.0,
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min()};
    for (std::uint64_t b : non_finite_double()) out.push_back(std::bit_cast<double>(b));
    return out;
}

const PrecisionFamily kPrecisionFamilies[] = {
    {"random_bits", random_bits_at},
    {"every_exponent", every_exponent_at},
    {"powers", powers_at},
    {"round_up_to_power", round_up_to_power_at},
    {"halfway", halfway_at},
    {"integers_and_short_decimals", integers_and_short_decimals_at},
    {"extremes", extremes_at},
};

struct PrecisionCase {
    int precision;
    PrecisionFamily family;
};

void PrintTo(const PrecisionCase& c, std::ostream* os) {
    *os << c.family.name << " at " << c.precision << " digits";
}

class MatchesLibraryAtPrecision : public ::testing::TestWithParam<PrecisionCase> {};

TEST_P(MatchesLibraryAtPrecision, ForEveryValueOfTheFamily) {
    const PrecisionCase& c = GetParam();
    const std::vector<double> values = c.family.make(c.precision);
    std::size_t failures = 0;
    for (double v : values) {
        const std::string diff = precision_mismatch(c.precision, v);
        if (!diff.empty() && ++failures <= 10) ADD_FAILURE() << diff;
    }
    EXPECT_EQ(failures, 0u) << "of " << values.size() << " values";
}

// The layouts of 7 and 16 digits, and the general one on each side of them
// and at both ends.
std::vector<PrecisionCase> precision_cases() {
    std::vector<PrecisionCase> cases;
    for (int precision : {1, 2, 6, 7, 9, 12, 15, 16, 17})
        for (const PrecisionFamily& family : kPrecisionFamilies)
            cases.push_back({precision, family});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Families, MatchesLibraryAtPrecision,
                         ::testing::ValuesIn(precision_cases()),
                         [](const ::testing::TestParamInfo<PrecisionCase>& info) {
                             return std::string(info.param.family.name) + "_" +
                                    std::to_string(info.param.precision);
                         });

// Every precision, each rounding of its own, on fewer values of each edge.
TEST(MatchesLibraryAtPrecision, EveryPrecisionFromOneToSeventeen) {
    for (int precision = kMinPrecision; precision <= kMaxPrecision; ++precision) {
        std::vector<double> values = halfway_at(precision);
        for (auto make : {random_bits_at, round_up_to_power_at, integers_and_short_decimals_at})
            for (double v : make(precision)) values.push_back(v);
        std::size_t failures = 0;
        for (std::size_t i = 0; i < values.size(); i += 3) {
            const std::string diff = precision_mismatch(precision, values[i]);
            if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << diff;
        }
        EXPECT_EQ(failures, 0u) << "P = " << precision;
    }
}

// A result line of other digits holds the texts of format_number.
TEST(ResultLineWithDigits, IsTheNumbersOfTheirPrecisionsBetweenBlanks) {
    const float parts[] = {0.01175521f, -0.004224213f, 1e10f, -0.0f, 3.4028235e38f, 1e-45f, 0.1f};
    for (const LineDigits digits : {LineDigits{17, 9}, LineDigits{16, 9}, LineDigits{12, 7},
                                    LineDigits{9, 16}, LineDigits{1, 1}}) {
        for (const double t : {0.0, 0.000125, 1234.5678125, -1.5, 1e300}) {
            for (const float re : parts) {
                const float im = -re * 0.5f;
                char line[kResultLineMax];
                const std::string ours(line, format_result_line(t, re, im, line, digits));
                char text[kNumberTextMax + 8];
                std::string expected(text, library_text(t, digits.stamp, text));
                expected.append(" ").append(text, library_text(re, digits.part, text));
                expected.append(" ").append(text, library_text(im, digits.part, text));
                expected.append("\r\n");
                EXPECT_EQ(ours, expected) << digits.stamp << " " << digits.part;
            }
        }
    }
}

// Every one of the 2^32 floats, also as part of a result line; minutes of
// work, so only when asked for.
TEST(MatchesLibraryExhaustively, EveryFloat) {
    const char* flag = std::getenv("OPTCOMB_EXHAUSTIVE");
    if (flag == nullptr || std::strcmp(flag, "1") != 0)
        GTEST_SKIP() << "set OPTCOMB_EXHAUSTIVE=1 to run";

    const unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::atomic<std::uint64_t> failures{0};
    std::atomic<std::uint64_t> first_bad{~std::uint64_t{0}};
    std::vector<std::thread> workers;
    const std::uint64_t total = std::uint64_t{1} << 32;
    for (unsigned w = 0; w < threads; ++w) {
        workers.emplace_back([&, w] {
            const std::uint64_t begin = total * w / threads, end = total * (w + 1) / threads;
            for (std::uint64_t bits = begin; bits < end; ++bits) {
                if (!mismatch(Width::kSingle, bits).empty() ||
                    !part_mismatch(static_cast<std::uint32_t>(bits)).empty()) {
                    ++failures;
                    std::uint64_t seen = first_bad.load();
                    while (bits < seen && !first_bad.compare_exchange_weak(seen, bits)) {
                    }
                }
            }
        });
    }
    for (auto& t : workers) t.join();
    const std::uint32_t first = static_cast<std::uint32_t>(first_bad.load());
    EXPECT_EQ(failures.load(), 0u)
        << mismatch(Width::kSingle, first) << part_mismatch(first) << " first at " << first;
}

}  // namespace
}  // namespace optcomb
