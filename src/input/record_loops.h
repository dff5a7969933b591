// The record loops of the second pass: the quickest reading of each line
// tried first (plain_line_reading.h), the others by read_other_record, the
// stamps kept or matched against their step, and the samples shifted.
//
// Everything here is a template of the instruction set Isa, compiled once for
// each set (record_loops_baseline.cpp, record_loops_wide.cpp); it includes
// nothing but record_loop.h and plain_line_reading.h (see record_loop.h why).
#pragma once

#include "input/plain_line_reading.h"
#include "input/record_loop.h"

namespace optcomb::detail {

// A record from a line longer than 63 characters met among short ones: by
// the quick reading of long lines, else by read_other_record; kept out of the
// loop of short lines like read_other_record.
template <class Isa>
__attribute__((noinline)) double read_long_record(InputTextFile& file, std::int32_t m, float* re,
                                                  float* im) {
    LineStamp t;
    std::size_t line_end;
    if (read_plain_line<Isa>(file.buf + file.pos, file.end - file.pos, m, t, re, im, line_end,
                             line_constants<Isa>())) {
        file.pos += line_end + 1;
        return line_stamp_value(t);
    }
    return read_other_record(file, m, re, im);
}

// Records while the lines are of the length the loop is made for: with
// ShortLines, until kLongLinesInARow lines in a row have been longer than 63
// characters; without, for kLongLineRun records, after which short lines are
// tried again.  Returns early when n records are read or the input ends.
// ZeroTurn: there is no frequency (fc is 0).  Quick: the quick line readings
// are tried (not when the file's fields are built character by character;
// every record is then read by read_other_record, whatever the lines).
// Sliced: only the readings of one whole line as one record are taken (the
// quick ones and read_slice_record), and the loop stops, without consuming
// it, at the first line that none takes (a slice of the file read on its
// own, record_slices.h).
template <class Isa, bool ShortLines, bool ZeroTurn, bool Quick, bool Sliced = false>
__attribute__((noinline)) void read_records_while(InputTextFile& file, std::int32_t n,
                                                  std::int32_t m, double fc, SampleSet& samples,
                                                  RecordLoop& loop) {
    std::int32_t i = loop.i;
    std::int32_t unturned = loop.unturned;
    bool short_lines = ShortLines;
    int long_lines = 0;  // in a row, in the loop of short lines
    float* re = samples.x_re + static_cast<std::int64_t>(i) * m;
    float* im = samples.x_im + static_cast<std::int64_t>(i) * m;
    // The waiting records are turned once they hold kZeroTurnBlock samples.
    const std::int32_t block_records =
        m > 0 ? static_cast<std::int32_t>((kZeroTurnBlock + m - 1) / m) : 1;
    std::int32_t turn_at = unturned + block_records;
    const auto turn_records_up_to = [&](std::int32_t end) {
        const std::int64_t first = static_cast<std::int64_t>(unturned) * m;
        shift_by_zero_turn(samples.x_re + first, samples.x_im + first,
                           static_cast<std::int64_t>(end - unturned) * m);
        unturned = end;
        turn_at = unturned + block_records;
    };
    const std::int32_t last = ShortLines || n - i <= kLongLineRun ? n : i + kLongLineRun;
    const LineConstants<Isa> k = line_constants<Isa>();
    StepCursor steps = step_cursor(samples.stamps, i);
    while (short_lines == ShortLines && i < last && !at_end_of_input(file)) {
        // The record's values first, then the shift in a loop free of calls
        // (a call would make every extended intermediate go through memory).
        double t = 0.0;
        LineStamp stamp;
        bool quick_line = false;  // the stamp is in `stamp`, not yet in t
        std::size_t line_end;
        if constexpr (!Quick) {
            t = read_other_record(file, m, re, im);
        } else if constexpr (ShortLines) {
            bool long_line;
            if (read_short_plain_line<Isa>(file.buf + file.pos, file.end - file.pos, m, stamp, re,
                                           im, line_end, long_line, k)) {
                file.pos += line_end + 1;
                long_lines = 0;
                quick_line = true;
            } else if (long_line) {
                short_lines = ++long_lines < kLongLinesInARow;
                if constexpr (Sliced) {
                    // As read_long_record reads it: its stamp by value alone.
                    if (read_plain_line<Isa>(file.buf + file.pos, file.end - file.pos, m, stamp, re,
                                             im, line_end, k)) {
                        file.pos += line_end + 1;
                        t = line_stamp_value(stamp);
                    } else if (!read_slice_record(file, m, t, re, im)) {
                        break;
                    }
                } else {
                    t = read_long_record<Isa>(file, m, re, im);
                }
            } else {
                if constexpr (Sliced) {
                    if (!read_slice_record(file, m, t, re, im)) break;
                } else {
                    t = read_other_record(file, m, re, im);
                }
                long_lines = 0;
            }
        } else {
            if (read_plain_line<Isa>(file.buf + file.pos, file.end - file.pos, m, stamp, re, im,
                                     line_end, k)) {
                file.pos += line_end + 1;
                quick_line = true;
            } else if constexpr (Sliced) {
                if (!read_slice_record(file, m, t, re, im)) break;
            } else {
                t = read_other_record(file, m, re, im);
            }
        }
        // The stamp: where its digits follow the step it is not stored (nor,
        // without a frequency, even made; it is finite), else it is kept.
        StampDigits digits;
        const bool by_digits = quick_line && line_stamp_digits(stamp, digits);
        const bool stepped = by_digits && follows_stamp_steps(steps, digits);
        if (quick_line && !(ZeroTurn && stepped)) t = line_stamp_value(stamp);
        steps.next += steps.step;
        if (!stepped) {
            if (i >= 2 && !steps.on) {
                samples.stamp_store[i] = t;
            } else {
                keep_stamp(samples, loop, i, t, by_digits ? &digits : nullptr);
                steps = step_cursor(samples.stamps, i + 1);
            }
        }
        ++i;
        if (ZeroTurn && (stepped || std::isfinite(t))) {
            if (i >= turn_at) turn_records_up_to(i);
        } else {
            if (ZeroTurn) turn_records_up_to(i - 1);
            shift_samples(rotation_for(fc, t), re, im, m);
            unturned = i;
            turn_at = unturned + block_records;
        }
        re += m;
        im += m;
    }
    loop.i = i;
    loop.unturned = unturned;
    loop.short_lines = ShortLines ? short_lines : i < n && i == last;
}

// The record loop for a file and a frequency, from where loop stands; false
// once the records are read (or the input has ended), true when the loop for
// the other length of lines is to go on.
template <class Isa, bool ShortLines>
inline bool read_records_for(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                             SampleSet& samples, RecordLoop& loop) {
    if (file.exact_fields) {
        if (fc == 0.0) {
            read_records_while<Isa, true, true, false>(file, n, m, fc, samples, loop);
        } else {
            read_records_while<Isa, true, false, false>(file, n, m, fc, samples, loop);
        }
        return false;
    }
    if (fc == 0.0) {
        read_records_while<Isa, ShortLines, true, true>(file, n, m, fc, samples, loop);
    } else {
        read_records_while<Isa, ShortLines, false, true>(file, n, m, fc, samples, loop);
    }
    return loop.short_lines != ShortLines;
}

// Both lengths of lines, from where loop stands, until the records are read
// or the input has ended: each loop stops after a line of the other length.
template <class Isa>
inline void read_records_from(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                              SampleSet& samples, RecordLoop& loop) {
    for (bool short_lines = loop.short_lines;; short_lines = !short_lines) {
        const bool go_on = short_lines
                               ? read_records_for<Isa, true>(file, n, m, fc, samples, loop)
                               : read_records_for<Isa, false>(file, n, m, fc, samples, loop);
        if (!go_on) break;
    }
}

// The same for a slice of the file: the quick readings of whole lines alone,
// until loop.i is n, the text ends or a line is met that they do not take.
template <class Isa>
inline void read_slice_records_from(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                                    SampleSet& samples, RecordLoop& loop) {
    for (bool short_lines = loop.short_lines;; short_lines = !short_lines) {
        if (short_lines) {
            if (fc == 0.0)
                read_records_while<Isa, true, true, true, true>(file, n, m, fc, samples, loop);
            else
                read_records_while<Isa, true, false, true, true>(file, n, m, fc, samples, loop);
            if (loop.short_lines) break;
        } else {
            if (fc == 0.0)
                read_records_while<Isa, false, true, true, true>(file, n, m, fc, samples, loop);
            else
                read_records_while<Isa, false, false, true, true>(file, n, m, fc, samples, loop);
            if (!loop.short_lines) break;
        }
    }
}

}  // namespace optcomb::detail
