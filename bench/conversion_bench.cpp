// Nanoseconds per field for the floating conversion on realistic sample
// texts, beside the C library's strtod and std::from_chars, and for the field
// conversion rules as the scanner uses them, and for the quick reading of a
// field in the buffer (single precision).  The fields are few enough to
// stay in the cache, as a field just scanned is; each figure is the best of
// many timed passes.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "input/field_conversion.h"
#include "input/field_value.h"
#include "input/number_conversion.h"

namespace {

struct Field {
    char text[68];
    std::size_t length;
    bool float_marker;
};

// Sample-file fields as they are written in practice.
enum class Kind { FixedPoint, Exponent, Integer, Mixed, LongStamp };

std::vector<Field> make_fields(std::size_t count, Kind kind) {
    std::mt19937_64 rng(7);
    std::vector<Field> fields(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double u = static_cast<double>(rng() % 2000001) / 1000000.0 - 1.0;
        Field& f = fields[i];
        unsigned pick = static_cast<unsigned>(rng() % 6);
        if (kind == Kind::FixedPoint) pick = pick % 2 ? 0 : 1;
        if (kind == Kind::Exponent) pick = 2;
        if (kind == Kind::Integer) pick = 3;
        if (kind == Kind::LongStamp) pick = 6;
        int n = 0;
        switch (pick) {
            case 0:
                n = std::snprintf(f.text, sizeof f.text, "%.9f", u * 0.01);
                break;  // -0.001234567
            case 1:
                n = std::snprintf(f.text, sizeof f.text, "%.6f", u * 0.001);
                break;  // 0.000125
            case 2:
                n = std::snprintf(f.text, sizeof f.text, "%.6e", u * 1e-4);
                break;  // 1.234568e-05
            case 3:
                n = std::snprintf(f.text, sizeof f.text, "%d", static_cast<int>(rng() % 100000));
                break;
            case 4:
                n = std::snprintf(f.text, sizeof f.text, "%.7g", u * 1000.0);
                break;
            case 5:
                n = std::snprintf(f.text, sizeof f.text, "%.15g",
                                  static_cast<double>(i) * 0.000125);
                break;
            default: {
                // Time stamps of a long capture that have 16 or 17 digits
                // ("625.0002500000001"; from 1024 on they print short).
                std::uint64_t k = 5000000 + rng() % 3000000;
                do {
                    n = std::snprintf(f.text, sizeof f.text, "%.16g",
                                      static_cast<double>(k++) * 0.000125);
                } while (n < 16);
                break;
            }
        }
        f.length = static_cast<std::size_t>(n);
        f.float_marker = std::strpbrk(f.text, ".eE") != nullptr;
    }
    return fields;
}

volatile double g_sink;

template <typename Convert>
double ns_per_field(const std::vector<Field>& fields, Convert convert) {
    double best = 1e300;
    for (int pass = 0; pass < 200; ++pass) {
        double sink = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const Field& f : fields) sink += convert(f);
        const auto stop = std::chrono::steady_clock::now();
        g_sink = sink;
        const double ns = std::chrono::duration<double, std::nano>(stop - start).count() /
                          static_cast<double>(fields.size());
        if (ns < best) best = ns;
    }
    return best;
}

void measure(const char* title, Kind kind) {
    const std::vector<Field> fields = make_fields(16384, kind);
    const double ours = ns_per_field(
        fields, [](const Field& f) { return optcomb::scan_float_prefix(f.text, f.length); });
    const double c_library =
        ns_per_field(fields, [](const Field& f) { return std::strtod(f.text, nullptr); });
    const double charconv = ns_per_field(fields, [](const Field& f) {
        double v = 0;
        std::from_chars(f.text, f.text + f.length, v);
        return v;
    });
    const double field_double = ns_per_field(fields, [](const Field& f) {
        return optcomb::convert_field_double(f.text, f.length, f.float_marker);
    });
    const double field_single = ns_per_field(fields, [](const Field& f) {
        return static_cast<double>(optcomb::convert_field_single(f.text, f.length, f.float_marker));
    });
    // The quick reading of a field in the file's buffer: each text in a slot
    // with room in front of it and behind it, as the buffer has.
    std::vector<char> slots(fields.size() * 128, ' ');
    for (std::size_t k = 0; k < fields.size(); ++k)
        std::memcpy(&slots[k * 128 + 32], fields[k].text, fields[k].length);
    double quick = 0;
#if defined(OPTCOMB_PLAIN_FIELDS)
    quick = ns_per_field(fields, [&slots, &fields](const Field& f) {
        const std::size_t k = static_cast<std::size_t>(&f - fields.data());
        return static_cast<double>(optcomb::field_value_single(
            &slots[k * 128 + 32], static_cast<unsigned>(f.length), f.float_marker));
    });
#endif
    std::printf("%-12s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", title, ours, c_library, charconv,
                field_double, field_single, quick);
}

}  // namespace

int main() {
    std::printf("ns per field (best of 200 passes over 16384 cache-resident fields)\n");
    std::printf("%-12s %8s %8s %8s %8s %8s %8s\n", "fields", "scan", "strtod", "charconv",
                "fld_dbl", "fld_sgl", "quick");
    measure("fixed-point", Kind::FixedPoint);
    measure("exponent", Kind::Exponent);
    measure("integer", Kind::Integer);
    measure("mixed", Kind::Mixed);
    measure("long stamp", Kind::LongStamp);
    return 0;
}
