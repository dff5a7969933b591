// Fuzz target: the quick field path and the line counter must read every
// byte string exactly as the character-by-character readers do, whatever the
// chunk size the file is read in; a long plain field taken by its quick
// reading has the value of the full floating conversion.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_input_file.h"
#include "input/field_scanner.h"
#include "input/input_text_file.h"
#include "input/long_field_reading.h"
#include "input/number_conversion.h"
#include "input/record_reading.h"
#include "input/sample_file_reader.h"
#include "numeric/zeroed_array.h"

namespace {

using optcomb::InputTextFile;

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Reads every field (and a few past the end) of name in one way.
void read_fields(const std::string& name, std::size_t chunk, bool exact, std::uint64_t* out,
                 std::size_t* count, std::size_t cap) {
    InputTextFile file;
    if (optcomb::open_text_input(file, name, chunk) != 0) std::abort();
    file.exact_fields = exact;
    std::size_t n = 0;
    int past_end = 0;
    while (n < cap && past_end < 3) {
        if (optcomb::at_end_of_input(file)) ++past_end;
        // Alternate the two widths, as a record does.
        if (n % 3 == 0)
            out[n] = bits(optcomb::read_double_field(file));
        else
            out[n] = bits(static_cast<double>(optcomb::read_single_field(file)));
        ++n;
    }
    optcomb::close_text_input(file);
    *count = n;
}

// Reads records (the quick record path included) in one way.
struct Records {
    std::int64_t count;
    double t[256];
    float re[256 * 4];
    float im[256 * 4];
};

void read_records(const std::string& name, std::size_t chunk, bool exact, std::int32_t m,
                  Records& out) {
    std::memset(&out, 0, sizeof out);
    optcomb::SampleSet s;
    s.sample_count = 256;
    s.channel_count = m;
    s.stamp_store = out.t;
    s.x_re = out.re;
    s.x_im = out.im;
    InputTextFile file;
    if (optcomb::open_text_input(file, name, chunk) != 0) std::abort();
    file.exact_fields = exact;
    out.count = optcomb::read_sample_records(file, 256, m, 0.0, s);
    optcomb::close_text_input(file);
}

// The first 16 to 32 bytes of the input as one field text, in a buffer with
// room on both sides as the file's buffer has.
void check_long_plain_field(const std::uint8_t* data, std::size_t size) {
#if defined(OPTCOMB_PLAIN_FIELDS)
    char room[128];
    std::memset(room, ' ', sizeof room);
    const std::size_t n = size < 32 ? size : 32;
    std::memcpy(room + 64, data, n);
    for (std::size_t k = 16; k <= n; ++k) {
        double quick;
        if (!optcomb::detail::long_plain_field_double(room + 64, static_cast<unsigned>(k), quick))
            continue;
        if (bits(quick) != bits(optcomb::scan_float_prefix(room + 64, k))) std::abort();
    }
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    check_long_plain_field(data, size);
    const std::string& name = optcomb::fuzzing::write_input_file(data, size);
    static std::uint64_t exact[1 << 17];
    static std::uint64_t quick[1 << 17];
    std::size_t n_exact = 0;
    std::size_t n_quick = 0;
    const std::size_t chunk = 1 + (size > 0 ? data[0] % 97 : 0);
    read_fields(name, chunk, true, exact, &n_exact, 1 << 17);
    read_fields(name, optcomb::kInputChunkSize, false, quick, &n_quick, 1 << 17);
    if (n_exact != n_quick || std::memcmp(exact, quick, n_exact * sizeof exact[0]) != 0)
        std::abort();
    read_fields(name, chunk, false, quick, &n_quick, 1 << 17);
    if (n_exact != n_quick || std::memcmp(exact, quick, n_exact * sizeof exact[0]) != 0)
        std::abort();

    // Records: the quick line, record and field paths against the exact
    // fields, in the wide instructions (where the processor has them) and in
    // the baseline ones.
    const std::int32_t m = 1 + (size > 1 ? data[1] % 4 : 0);
    static Records exact_records;
    static Records quick_records;
    read_records(name, chunk, true, m, exact_records);
    for (const bool wide : {true, false}) {
        optcomb::allow_wide_record_reading(wide);
        read_records(name, optcomb::kInputChunkSize, false, m, quick_records);
        if (std::memcmp(&exact_records, &quick_records, sizeof exact_records) != 0) std::abort();
        read_records(name, chunk, false, m, quick_records);
        if (std::memcmp(&exact_records, &quick_records, sizeof exact_records) != 0) std::abort();
    }
    optcomb::allow_wide_record_reading(true);

    // Lines: the counter against reading every line.
    InputTextFile by_lines;
    InputTextFile by_count;
    if (optcomb::open_text_input(by_lines, name, chunk) != 0) std::abort();
    if (optcomb::open_text_input(by_count, name) != 0) std::abort();
    optcomb::LineText line;
    std::int64_t lines = 0;
    while (!optcomb::at_end_of_input(by_lines)) {
        if (!optcomb::read_text_line(by_lines, line)) std::abort();
        ++lines;
    }
    if (optcomb::count_text_lines(by_count) != lines) std::abort();
    optcomb::release_line_text(line);
    optcomb::close_text_input(by_lines);
    optcomb::close_text_input(by_count);
    return 0;
}
