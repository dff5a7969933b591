// Result lines by blocks: two lines at a time, their time stamps in the two
// lanes of one SSE2 register as long as they share their integer digits.
#include <cstring>

#include "output/number_layout.h"
#include "output/number_text.h"

namespace optcomb::number_layout {

namespace {

#if OPTCOMB_PAIRED_PARTS
// The time stamp of a line as near_decimal_text writes it for s of 1 or
// more, from its q (u + 4 in the high half) and the 8 fractional digits of
// s, or of s less one unit of 10^-8 for u < 0, as bytes in memory order.
// Returns its end.
[[gnu::always_inline]] inline char* put_stamp(char* out, std::uint64_t q,
                                              std::uint64_t digit_bytes_in_order,
                                              const StampHead& head) {
    const UnitTail& tail = kUnitTail[static_cast<std::size_t>(q >> 32)];
    const std::uint64_t shown = head.shown;
    out[0] = ' ';
    store(out + 1, head.chars);
    store(out + shown + 2, digit_bytes_in_order | kZeroChars);
    store(out + shown + 10, tail.fill);
    out[17] = static_cast<char>(tail.digit);
    // u = 0: up to the last nonzero fractional digit (s has one, as it is
    // not whole); the lowest bit keeps the count defined for other u.
    const std::uint64_t last =
        static_cast<std::uint32_t>(__builtin_clzll(digit_bytes_in_order | 1) ^ 63) >> 3;
    return out + 1 + (tail.fixed_end | ((shown + 2 + last) & tail.keep_end));
}

// Two lines whose time stamps both take the quick path of near_decimal_text
// with the integer digits of head, and are not whole: their distances are
// computed as there, in the two lanes of one register; refused are also
// the stamps whose fractional part, n - head.low, lies outside [1, 10^8).
// Returns the end of the two lines, or nullptr (having written nothing
// that counts, and left head as it was).
[[gnu::always_inline]] inline char* two_lines(const double* t, const float* re, const float* im,
                                              char* out, const StampHead& head) {
    const __m128d a = _mm_loadu_pd(t);
    constexpr double kIntegerUnit = 0x1p52;
    const __m128d unit = _mm_set1_pd(kIntegerUnit);
    const __m128d hundred_million = _mm_set1_pd(1e8);
    const __m128d n_plus = _mm_add_pd(_mm_mul_pd(a, hundred_million), unit);
    const __m128i n = _mm_sub_epi64(_mm_castpd_si128(n_plus), _mm_castpd_si128(unit));
    const __m128d n_value = _mm_sub_pd(n_plus, unit);
    const __m128d high = _mm_and_pd(
        a,
        _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(~((std::uint64_t{1} << 34) - 1)))));
    const __m128d low = _mm_sub_pd(a, high);
    const __m128d r = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(high, hundred_million), n_value),
                                 _mm_mul_pd(low, hundred_million));
    // n - head.low in [1, 10^8), compared exactly as doubles (both below 2^53).
    const __m128d frac_value = _mm_sub_pd(n_value, _mm_set1_pd(head.low_value));
    const int frac_ok = _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(frac_value, _mm_set1_pd(1.0)),
                                                   _mm_cmplt_pd(frac_value, hundred_million)));
    constexpr double kRounder = 0x1.8p20;
    constexpr std::uint64_t kOffset =
        std::bit_cast<std::uint64_t>(kRounder) - (std::uint64_t{9} << 31);
    const __m128i q = _mm_sub_epi64(
        _mm_castpd_si128(_mm_add_pd(_mm_mul_pd(r, _mm_set1_pd(head.scale)), _mm_set1_pd(kRounder))),
        _mm_set1_epi64x(static_cast<long long>(kOffset)));
    const std::uint64_t q0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(q));
    const std::uint64_t q1 =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(q, q)));
    constexpr std::uint64_t kBeyond = std::uint64_t{9} << 32;
    if (frac_ok != 3 || q0 >= kBeyond || q1 >= kBeyond || static_cast<std::uint32_t>(q0 + 4) <= 8 ||
        static_cast<std::uint32_t>(q1 + 4) <= 8) [[unlikely]]
        return nullptr;
    // The unit taken for u < 0 (u + 4 below 4, in the high halves of q),
    // from the low halves of the fractional parts.
    const __m128i frac = _mm_sub_epi64(n, _mm_set1_epi64x(static_cast<long long>(head.low)));
    const __m128i borrow = _mm_srli_epi64(_mm_cmpgt_epi32(_mm_set1_epi32(4), q), 32);
    const __m128i digits = digit_bytes_pair(_mm_add_epi32(frac, borrow));
    const std::uint64_t digits0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits));
    const std::uint64_t digits1 =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)));
    char* p = parts_and_line_end(re, im, put_stamp(out, q0, digits0, head));
    return parts_and_line_end(re + 1, im + 1, put_stamp(p, q1, digits1, head));
}
#endif

}  // namespace

char* result_lines(const double* t, const float* re, const float* im, std::size_t count, char* out,
                   StampHead& head) {
    std::size_t i = 0;
#if OPTCOMB_PAIRED_PARTS
    for (; i + 2 <= count; i += 2) {
        if (char* end = two_lines(t + i, re + i, im + i, out, head)) [[likely]] {
            out = end;
        } else {
            out += result_line_at(t + i, re + i, im + i, out, head);
            out += result_line_at(t + i + 1, re + i + 1, im + i + 1, out, head);
        }
    }
#endif
    for (; i < count; ++i) out += result_line_at(t + i, re + i, im + i, out, head);
    return out;
}

}  // namespace optcomb::number_layout
