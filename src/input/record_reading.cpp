// The records of a text sample file: the record loops of the instructions
// the processor has, the readings they fall back on, and the stamps they
// leave to be stored.
#include "input/record_reading.h"

#include <cstdint>

#include "input/field_scanner.h"
#include "input/record_by_fields.h"
#include "input/record_loop.h"
#include "input/stamp_steps.h"
#include "input/zero_turn.h"
#include "numeric/sample_set.h"

namespace optcomb {

namespace detail {

// The record loops call this for records 0 and 1 and, from 2 on, while the stamps are stepped, for
// a stamp off the step. It may change samples.stamps, so the caller makes its step cursor anew
// afterwards.
void keep_stamp(SampleSet& samples, RecordLoop& loop, std::int32_t i, double t,
                const StampDigits* digits) {
    if (i >= 2) {
        if (samples.stamps.on)
            keep_odd_stamp(samples, i, t);
        else
            samples.stamp_store[i] = t;
        return;
    }
    samples.stamp_store[i] = t;
    if (i == 0) {
        loop.first_by_digits = digits != nullptr;
        if (digits != nullptr) loop.first_stamp = *digits;
    } else if (loop.first_by_digits && digits != nullptr) {
        // The step is set only here, from records 0 and 1 both read as digits. A later slice
        // numbers its records from 2 and so never comes here; it starts from a copy of the anchor.
        anchor_stamp_steps(samples.stamps, loop.first_stamp, *digits, samples.sample_count);
    }
}

double read_other_record(InputTextFile& file, std::int32_t m, float* re, float* im) {
    double t;
    // With exact_fields the first reading is not even tried; otherwise the second runs only where
    // the first returns false.
    if (file.exact_fields || !read_record_by_fields(file, m, t, re, im))
        read_record_fields(file, m, t, re, im);
    return t;
}

// There is no fallback to read_record_fields here: a false return ends the slice's loop and leaves
// the line to the one stream.
bool read_slice_record(InputTextFile& file, std::int32_t m, double& t, float* re, float* im) {
    return read_whole_line_by_fields(file, m, kSliceLineCharacters, t, re, im);
}

}  // namespace detail

namespace {

// Read without a lock on the work threads too, so it is to be set before a reading starts.
bool wide_lines_allowed = true;

// Whether the processor has AVX2, BMI1 and POPCNT, and the wide record loops
// may be taken.
bool wide_lines() {
#if defined(OPTCOMB_PLAIN_FIELDS)
    // The processor is asked once, at the first call; the permission is looked up at every call.
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("popcnt");
    return supported && wide_lines_allowed;
#else
    return false;
#endif
}

}  // namespace

void allow_wide_record_reading(bool allowed) {
    wide_lines_allowed = allowed;
}

void continue_records(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                      SampleSet& samples, detail::RecordLoop& loop) {
    if (wide_lines())
        detail::read_records_wide(file, n, m, fc, samples, loop);
    else
        detail::read_records_baseline(file, n, m, fc, samples, loop);
}

void continue_slice_records(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                            SampleSet& samples, detail::RecordLoop& loop) {
    if (wide_lines())
        detail::read_slice_records_wide(file, n, m, fc, samples, loop);
    else
        detail::read_slice_records_baseline(file, n, m, fc, samples, loop);
}

std::int64_t finish_records(std::int32_t m, double fc, SampleSet& samples,
                            const detail::RecordLoop& loop) {
    if (fc == 0.0) {
        // Widened before multiplying: 100000 records of 50000 channels make 5000000000 samples,
        // beyond 32 bits. With unturned 96, i 100 and m 4, the 16 samples from 384 on are turned.
        const std::int64_t first = static_cast<std::int64_t>(loop.unturned) * m;
        shift_by_zero_turn(samples.x_re + first, samples.x_im + first,
                           static_cast<std::int64_t>(loop.i - loop.unturned) * m);
    }
    return loop.i;
}

std::int64_t read_sample_records(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                                 SampleSet& samples) {
    detail::RecordLoop loop;
    continue_records(file, n, m, fc, samples, loop);
    return finish_records(m, fc, samples, loop);
}

}  // namespace optcomb
