// The time stamps recorded as a decimal step while the records are read (see
// numeric/time_stamps.h): records 0 and 1 set the step from the digits of
// their stamps, and every later stamp that follows it is not stored at all.
#pragma once

#include <bit>
#include <cstdint>

#include "numeric/sample_set.h"
#include "numeric/time_stamps.h"

namespace optcomb {

// Below this every integer is exact in double precision.
inline constexpr double kExactIntegers = 0x1p53;

// The stamps of up to `records` records, held as a step once records 0 and 1
// set one, with the store (of `records` doubles) as the room of the odd stamps; until
// then, and without a step, every stamp is stored.
inline void prepare_stamp_steps(SampleSet& samples, std::int64_t records) {
    samples.stamps = SteppedStamps{};
    samples.stamps.room = records;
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
    if (s.room == 0 || first.k > 15 || second.k > 15) return;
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
    s.stepped_until = s.room;
    s.odd_count = 0;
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

// From stamp i (read as t) on, every stamp is stored.  Kept out of
// keep_odd_stamp, which the record loop calls for every odd stamp: inlined
// there, it made the loop's own code around the call slower (10^7 x 2, the
// second pass: 0.46 -> 0.57 s).
__attribute__((noinline, cold)) inline void store_stamps_from(SampleSet& samples, std::int64_t i,
                                                              double t) {
    samples.stamps.on = false;
    samples.stamps.stepped_until = i;
    samples.stamp_store[i] = t;
}

// Stores stamp i (i >= 2), read as t, that has not been found to follow the
// step by its digits: nothing when its value is the step's all the same,
// else as the next odd stamp, its pair behind the others.  The pairs stay
// below the stamp being read (2c + 2 <= i for c pairs), so that the stamps
// can be stored from any record on: from this one on when the odd
// stamps are more than a quarter of the stamps (after the first 4096), or
// when its pair would reach this record.
inline void keep_odd_stamp(SampleSet& samples, std::int64_t i, double t) {
    SteppedStamps& s = samples.stamps;
    if (std::bit_cast<std::uint64_t>(t) == std::bit_cast<std::uint64_t>(stepped_stamp(s, i)))
        return;
    const std::int64_t c = s.odd_count;
    if ((i >= 4096 && c > i / 4) || 2 * c + 3 > i) {
        store_stamps_from(samples, i, t);
        return;
    }
    samples.stamp_store[2 + 2 * c] = t;
    samples.stamp_store[3 + 2 * c] = static_cast<double>(i);
    ++s.odd_count;
}

}  // namespace optcomb
