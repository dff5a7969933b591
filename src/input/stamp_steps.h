// The time stamps recorded as a decimal step while the records are read (see
// numeric/time_stamps.h): records 0 and 1 set the step from the digits of
// their stamps, and every later stamp that follows it is not stored at all.
#pragma once

#include <bit>
#include <cstdint>

#include "numeric/sample_set.h"
#include "numeric/time_stamps.h"
#include "numeric/zeroed_array.h"

namespace optcomb {

// Below this every integer is exact in double precision.
inline constexpr double kExactIntegers = 0x1p53;

// Address space for the odd stamps of up to `records` records (memory only
// where written); without it the stamps are all stored, as they are until
// records 0 and 1 set a step.
inline void prepare_stamp_steps(SampleSet& samples, std::int64_t records) {
    SteppedStamps& s = samples.stamps;
    s = SteppedStamps{};
    const auto count = static_cast<std::size_t>(records);
    s.odd_index = static_cast<std::int32_t*>(reserve_address_space(count * sizeof(std::int32_t)));
    s.odd_value = static_cast<double*>(reserve_address_space(count * sizeof(double)));
    if (s.odd_index == nullptr || s.odd_value == nullptr) {
        release_address_space(s.odd_index, count * sizeof(std::int32_t));
        release_address_space(s.odd_value, count * sizeof(double));
        s = SteppedStamps{};
        return;
    }
    s.odd_room = records;
}

inline void release_stamp_steps(SampleSet& samples) {
    SteppedStamps& s = samples.stamps;
    const auto count = static_cast<std::size_t>(s.odd_room);
    release_address_space(s.odd_index, count * sizeof(std::int32_t));
    release_address_space(s.odd_value, count * sizeof(double));
    s = SteppedStamps{};
}

// The digits of a non-negative stamp: the integer w of its digits (below
// 10^15) and the number k of them after its point (0 without a point).
// Stamps of 16 digits or more, and negative ones, are not taken by their
// digits.
struct StampDigits {
    std::uint64_t w;
    unsigned k;
};

// Records 0 and 1 set the step: K the more digits after the point of the two,
// base and base + step their integers in units of 10^-K, for stamps that do
// not fall (step >= 0), and only where base + i step stays exact for every
// one of the `records` records.
inline void anchor_stamp_steps(SteppedStamps& s, StampDigits first, StampDigits second,
                               std::int64_t records) {
    if (s.odd_room == 0 || first.k > 15 || second.k > 15) return;
    const unsigned k = first.k > second.k ? first.k : second.k;
    const double base =
        static_cast<double>(static_cast<std::int64_t>(first.w)) * kPowersOfTen[k - first.k];
    const double next =
        static_cast<double>(static_cast<std::int64_t>(second.w)) * kPowersOfTen[k - second.k];
    if (!(base < kExactIntegers && next < kExactIntegers && next >= base)) return;
    const double step = next - base;
    if (!(base + static_cast<double>(records) * step < kExactIntegers)) return;
    s.base = base;
    s.step = step;
    s.digits = k;
    s.on = true;
}

// The step as a record loop walks it: whether it is set, its K, and the
// integer of the next record's stamp in units of 10^-K (exact: it stays below
// 2^53), advanced by the step at every record.
struct StepCursor {
    bool on = false;
    unsigned digits = 0;
    double next = 0.0;
    double step = 0.0;
};

inline StepCursor step_cursor(const SteppedStamps& s, std::int64_t i) {
    return {s.on, s.digits, s.base + static_cast<double>(i) * s.step, s.step};
}

// Whether the stamp of the cursor's record, of the digits d, is the step's:
// its integer in units of 10^-K (exact, or at least 2^53 and so no match)
// equals the cursor's.  Then its value is stepped_stamp for that record, the
// same correctly rounded quotient of the same number.
inline bool follows_stamp_steps(const StepCursor& c, StampDigits d) {
    return c.on && d.k <= c.digits &&
           static_cast<double>(static_cast<std::int64_t>(d.w)) * kPowersOfTen[c.digits - d.k] ==
               c.next;
}

// Stores stamp i (i >= 2), read as t, that has not been found to follow the
// step by its digits: nothing when its value is the step's all the same,
// else among the odd stamps.  When the odd stamps fill their room, or are
// more than a quarter of the stamps (after the first 4096), the step is
// given up: every stamp so far is written into t, and so are the later ones.
inline void keep_odd_stamp(SampleSet& samples, std::int64_t i, double t) {
    SteppedStamps& s = samples.stamps;
    if (std::bit_cast<std::uint64_t>(t) == std::bit_cast<std::uint64_t>(stepped_stamp(s, i)))
        return;
    if (s.odd_count == s.odd_room || (i >= 4096 && s.odd_count > i / 4)) {
        time_stamps_at(samples, 0, i, samples.t);
        release_stamp_steps(samples);
        samples.t[i] = t;
        return;
    }
    s.odd_index[s.odd_count] = static_cast<std::int32_t>(i);
    s.odd_value[s.odd_count] = t;
    ++s.odd_count;
}

}  // namespace optcomb
