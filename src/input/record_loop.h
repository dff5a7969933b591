// The record loops of the second pass, for one instruction set: included
// once for each, inside a namespace of its own that also holds the line
// reading (plain_line_reader.h); no include guard.

// Records while the lines are of the length the loop is made for: with
// ShortLines, until a line longer than 63 characters has been read; without,
// for kLongLineRun records, after which short lines are tried again.  Returns
// early when n records are read or the input ends.
template <bool ShortLines>
__attribute__((noinline)) void read_records_while(InputTextFile& file, std::int32_t n, std::int32_t m, double fc,
                                                  SampleSet& samples, RecordLoop& loop) {
    std::int32_t i = loop.i;
    std::int32_t unturned = loop.unturned;
    bool short_lines = ShortLines;
    float* re = samples.x_re + static_cast<std::int64_t>(i) * m;
    float* im = samples.x_im + static_cast<std::int64_t>(i) * m;
    const bool zero_turn = fc == 0.0;
    const auto turn_records_up_to = [&](std::int32_t end) {
        const std::int64_t first = static_cast<std::int64_t>(unturned) * m;
        shift_by_zero_turn(samples.x_re + first, samples.x_im + first, static_cast<std::int64_t>(end - unturned) * m);
        unturned = end;
    };
    const std::int32_t last = ShortLines || n - i <= kLongLineRun ? n : i + kLongLineRun;
    while (short_lines == ShortLines && i < last && !at_end_of_input(file)) {
        // The record's values first, then the shift in a loop free of calls
        // (a call would make every extended intermediate go through memory).
        double t;
        std::size_t line_end;
        if constexpr (ShortLines) {
            bool long_line;
            if (!file.exact_fields &&
                read_short_plain_line(file.buf + file.pos, file.end - file.pos, m, t, re, im, line_end,
                                              long_line)) {
                file.pos += line_end + 1;
            } else {
                short_lines = file.exact_fields || !long_line;
                t = read_other_record(file, m, re, im);
            }
        } else {
            if (!file.exact_fields &&
                read_plain_line(file.buf + file.pos, file.end - file.pos, m, t, re, im, line_end)) {
                file.pos += line_end + 1;
            } else {
                t = read_other_record(file, m, re, im);
            }
        }
        samples.t[i] = t;
        ++i;
        if (zero_turn && std::isfinite(t)) {
            if (static_cast<std::int64_t>(i - unturned) * m >= kZeroTurnBlock) turn_records_up_to(i);
        } else {
            if (zero_turn) turn_records_up_to(i - 1);
            const Rotation turn = rotation_for(fc, t);
            for (std::int32_t j = 0; j < m; ++j) shift_sample(turn, re[j], im[j], re[j], im[j]);
            unturned = i;
        }
        re += m;
        im += m;
    }
    loop.i = i;
    loop.unturned = unturned;
    loop.short_lines = ShortLines ? short_lines : i < n && i == last;
}

