// The quick reading of a plain line as one record, from masks of its bytes by
// kind; included once for each instruction set, in a namespace of its own (no
// include guard), with OPTCOMB_WIDE_LINES for AVX2.

// The blanks, points, minus signs and digits of 64 bytes are found at once,
// the form of every field in them is checked on those masks together, and
// each field then takes a few bit operations to locate its digits and point.

#if defined(OPTCOMB_PLAIN_FIELDS)

#if defined(OPTCOMB_WIDE_LINES)

// The bits of the bytes of a and b (32 each) that are c, or digits.
inline __attribute__((always_inline)) std::uint64_t bits_equal_to(__m256i a, __m256i b, char c) {
    const __m256i v = _mm256_set1_epi8(c);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, v))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, v))))
               << 32;
}

inline __attribute__((always_inline)) std::uint64_t digit_bits(__m256i a, __m256i b) {
    const __m256i shift = _mm256_set1_epi8(static_cast<char>(0x80 - '0'));
    const __m256i ten = _mm256_set1_epi8(static_cast<char>(-128 + 10));
    const __m256i da = _mm256_cmpgt_epi8(ten, _mm256_add_epi8(a, shift));
    const __m256i db = _mm256_cmpgt_epi8(ten, _mm256_add_epi8(b, shift));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(da)) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(db))) << 32;
}

inline __attribute__((always_inline)) void classify_line_bytes(const char* p, LineBytes& bytes) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    bytes.blank = bits_equal_to(a, b, ' ');
    bytes.point = bits_equal_to(a, b, '.');
    bytes.minus = bits_equal_to(a, b, '-');
    bytes.other = ~(digit_bits(a, b) | bytes.blank | bytes.point | bytes.minus);
}

#else

// The bits of the 64 bytes of x that are c, or digits.
inline __attribute__((always_inline)) std::uint64_t bits_equal_to(const __m128i* x, char c) {
    const __m128i v = _mm_set1_epi8(c);
    return static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x[0], v))) |
           static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x[1], v))) << 16 |
           static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x[2], v))) << 32 |
           static_cast<std::uint64_t>(byte_mask(_mm_cmpeq_epi8(x[3], v))) << 48;
}

inline __attribute__((always_inline)) std::uint64_t digit_bits(const __m128i* x) {
    return static_cast<std::uint64_t>(digit_mask(x[0])) | static_cast<std::uint64_t>(digit_mask(x[1])) << 16 |
           static_cast<std::uint64_t>(digit_mask(x[2])) << 32 | static_cast<std::uint64_t>(digit_mask(x[3])) << 48;
}

inline __attribute__((always_inline)) void classify_line_bytes(const char* p, LineBytes& bytes) {
    const __m128i x[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))};
    bytes.blank = bits_equal_to(x, ' ');
    bytes.point = bits_equal_to(x, '.');
    bytes.minus = bits_equal_to(x, '-');
    bytes.other = ~(digit_bits(x) | bytes.blank | bytes.point | bytes.minus);
}

#endif

// The next field of the line s: it starts at `start` and ends at the lowest
// bit of ends; its end and its point are taken out of ends and points, which
// hold none in front of it, and start moves to the field behind it.  ends
// must not be empty.
inline __attribute__((always_inline)) void next_line_field(const char* s, unsigned& start, std::uint64_t& ends,
                                                           std::uint64_t& points, LineField& f) {
    const std::uint64_t end_bit = ends & (0 - ends);
    f.end = static_cast<unsigned>(__builtin_ctzll(ends));
    ends ^= end_bit;
    const std::uint64_t own = points & (end_bit - 1);
    points ^= own;
    // A minus begins a field or is not in the line (the form is checked).
    const unsigned negative = s[start] == '-';
    const unsigned point_at = static_cast<unsigned>(__builtin_ctzll(own | end_bit));
    f.count = f.end - start - negative - static_cast<unsigned>(own != 0);
    f.kind = 32 * negative + ((f.end - 1 - point_at) & 31);
    start = f.end + 1;
}

// The digits of the field, one to a byte (0 to 9) and right-aligned: the
// fraction from the bytes that end at s + end, the integer part from the bytes
// one further to the front (see gather_digits).
inline __attribute__((always_inline)) __m128i line_field_digits(const char* s, const LineField& f) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + f.end - 16));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + f.end - 17));
    const __m128i take = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLineTables.ramp + (f.kind & 31)));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLineTables.ramp + f.count));
    const __m128i joined = _mm_or_si128(_mm_and_si128(take, y), _mm_andnot_si128(take, z));
    return _mm_and_si128(_mm_sub_epi8(joined, _mm_set1_epi8('0')), keep);
}

// The single values of two fields (a sample's two parts), as plain_single_pair
// gives them.
inline __attribute__((always_inline)) void line_single_pair(__m128i digits_a, unsigned kind_a, __m128i digits_b,
                                                            unsigned kind_b, float& value_a, float& value_b) {
    const __m128d scale_a = _mm_load_pd(&kLineTables.scale[kind_a].tenth);
    const __m128d scale_b = _mm_load_pd(&kLineTables.scale[kind_b].tenth);
    plain_singles_of_pair(
        digits_a, digits_b, _mm_unpacklo_pd(scale_a, scale_b), _mm_unpackhi_pd(scale_a, scale_b),
        [&](double w_a, double w_b) {
            value_a = static_cast<float>(w_a / kLineTables.divisor[kind_a] + kLineTables.scale[kind_a].zero_sign);
            value_b = static_cast<float>(w_b / kLineTables.divisor[kind_b] + kLineTables.scale[kind_b].zero_sign);
        },
        value_a, value_b);
}

// The masks of the fields of 64 characters that end at or before the bit
// stop (the line's LF or a blank), when their forms are plain: the fields'
// ends and points.  With a time stamp, the first field may be longer than 15
// characters.
inline __attribute__((always_inline)) bool plain_window(const LineBytes& bytes, std::uint64_t stop, bool with_stamp,
                                                        std::uint64_t& ends, std::uint64_t& points) {
    const std::uint64_t inside = stop - 1;
    ends = (bytes.blank & inside) | stop;
    points = bytes.point & inside;
    const std::uint64_t minus = bytes.minus & inside;
    const std::uint64_t starts = (ends << 1) | 1u;
    // The characters of the fields, and those of the sample fields.
    const std::uint64_t within = inside & ~ends;
    std::uint64_t samples = with_stamp ? within & (0 - ((ends & (0 - ends)) << 1)) : within;
    // 16 characters in a row of one sample field.
    samples &= samples >> 1;
    samples &= samples >> 2;
    samples &= samples >> 4;
    samples &= samples >> 8;
    // The points and minus signs of a field, from its start on.
    const std::uint64_t signs = points | minus;
    // The form of every field at once: no field is empty (a blank first or
    // last, two in a row), a minus only begins a field, no field has two
    // points (adding its points to the run of its characters carries the
    // first one to its end, and the second stays), and every field has a
    // digit (the run of signs at its start does not reach its end).
    const std::uint64_t bad = (ends & starts) | (minus & ~starts) | ((within + points) & points) |
                              ((signs + (signs & starts)) & ends) | samples;
    return bad == 0;
}

// The time stamp of a line, the first field of ends; at and start move
// behind it.
inline __attribute__((always_inline)) bool line_time_stamp(const char* s, unsigned& start, std::uint64_t& ends,
                                                           std::uint64_t& points, double& t) {
    const unsigned t_end = static_cast<unsigned>(__builtin_ctzll(ends));
    if (t_end > 15) {
        if (!long_plain_field_double(s, t_end, t)) return false;
        const std::uint64_t t_bit = ends & (0 - ends);
        ends ^= t_bit;
        points &= 0 - t_bit;
        start = t_end + 1;
        return true;
    }
    LineField f;
    next_line_field(s, start, ends, points, f);
    t = static_cast<double>(static_cast<std::int64_t>(digits_value(line_field_digits(s, f)))) /
            kLineTables.divisor[f.kind] +
        kLineTables.scale[f.kind].zero_sign;
    return true;
}

// When the line at s (avail characters of it in the buffer) is at most 63
// characters long, ends at an LF and holds exactly 2m + 1 fields, each plain
// (a time stamp of 16 to 19 digits may also be a long plain field), separated
// by single blanks: its values into t, re[0 .. m) and im[0 .. m) as reading
// the fields one by one gives them, and its length without the LF into
// line_end.  Otherwise false (t, re and im may have been written); long_line
// tells whether the line has no line end in its first 64 characters.
inline __attribute__((always_inline)) bool read_short_plain_line(const char* s, std::size_t avail, std::int32_t m,
                                                                 double& t, float* re, float* im,
                                                                 std::size_t& line_end, bool& long_line) {
    LineBytes bytes;
    classify_line_bytes(s, bytes);
    long_line = bytes.other == 0;
    if (long_line) return false;
    const unsigned length = static_cast<unsigned>(__builtin_ctzll(bytes.other));
    if (s[length] != '\n' || length >= avail) return false;
    line_end = length;
    std::uint64_t ends;
    std::uint64_t points;
    if (!plain_window(bytes, std::uint64_t{1} << length, true, ends, points)) return false;
    unsigned start = 0;
    if (!line_time_stamp(s, start, ends, points, t)) return false;
    for (std::int32_t j = 0; j < m; ++j) {
        LineField a;
        LineField b;
        if (ends == 0) return false;
        next_line_field(s, start, ends, points, a);
        if (ends == 0) return false;
        next_line_field(s, start, ends, points, b);
        line_single_pair(line_field_digits(s, a), a.kind, line_field_digits(s, b), b.kind, re[j], im[j]);
    }
    return ends == 0;
}

// The same for a line of up to kPlainLineCharacters characters: the line
// is classified 64 characters at a time, each time from the start of the
// first field not yet read, and the fields that end in those 64 are read.

inline __attribute__((always_inline)) bool read_plain_line(const char* s, std::size_t avail, std::int32_t m,
                                                           double& t, float* re, float* im,
                                                           std::size_t& line_end) {
    std::size_t base = 0;
    std::int32_t j = 0;
    // A sample's real part waiting for its imaginary part.
    bool have_real = false;
    __m128i real_digits = _mm_setzero_si128();
    unsigned real_kind = 0;
    for (;;) {
        const char* const w = s + base;
        LineBytes bytes;
        classify_line_bytes(w, bytes);
        // The window ends at the LF, or else at its last blank.
        const bool last = bytes.other != 0;
        unsigned stop;
        if (last) {
            stop = static_cast<unsigned>(__builtin_ctzll(bytes.other));
            if (w[stop] != '\n') return false;
        } else {
            if (bytes.blank == 0) return false;
            stop = 63 - static_cast<unsigned>(__builtin_clzll(bytes.blank));
        }
        if (base + stop >= avail) return false;
        std::uint64_t ends;
        std::uint64_t points;
        if (!plain_window(bytes, std::uint64_t{1} << stop, base == 0, ends, points)) return false;
        unsigned start = 0;
        if (base == 0 && !line_time_stamp(s, start, ends, points, t)) return false;
        while (ends != 0) {
            LineField f;
            next_line_field(w, start, ends, points, f);
            const __m128i digits = line_field_digits(w, f);
            if (!have_real) {
                if (j == m) return false;
                real_digits = digits;
                real_kind = f.kind;
                have_real = true;
            } else {
                line_single_pair(real_digits, real_kind, digits, f.kind, re[j], im[j]);
                ++j;
                have_real = false;
            }
        }
        if (last) {
            line_end = base + stop;
            return j == m;
        }
        base += stop + 1;
        if (base + 64 > kPlainLineCharacters) return false;
    }
}

#else

// Without SSE2 every line is read field by field.
inline bool read_short_plain_line(const char*, std::size_t, std::int32_t, double&, float*, float*, std::size_t&,
                                  bool& long_line) {
    long_line = false;
    return false;
}

inline bool read_plain_line(const char*, std::size_t, std::int32_t, double&, float*, float*, std::size_t&) {
    return false;
}

#endif
