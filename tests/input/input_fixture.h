// Small files written to a fresh temporary folder for the input tests, and
// readers that gather what the file yields.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "input/field_scanner.h"
#include "input/input_text_file.h"
#include "input/record_reading.h"
#include "input/sample_file_reader.h"

namespace optcomb::testing {

// A temporary folder, removed with everything in it at the end of the test.
class ScratchDir {
   public:
    ScratchDir() {
        char pattern[] = "/tmp/optcomb_input_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made != nullptr) dir_ = made;
    }
    ~ScratchDir() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return dir_; }

    // Writes bytes (zero bytes included) to a file of the folder; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string full = dir_ + "/" + name;
        std::FILE* f = std::fopen(full.c_str(), "wb");
        EXPECT_NE(f, nullptr) << full;
        if (f != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return full;
    }

   private:
    std::string dir_;
};

struct Field {
    std::string text;
    bool float_marker;
    bool operator==(const Field&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Field& f) {
    os << '[';
    for (unsigned char c : f.text) {
        if (c >= 32 && c < 127) {
            os << c;
        } else {
            os << "\\x"
               << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
        }
    }
    return os << (f.float_marker ? "]f" : "]");
}

// Every field of the file, up to the end of the input.
inline std::vector<Field> scan_all_fields(InputTextFile& file) {
    std::vector<Field> fields;
    ScannedField field;
    while (!at_end_of_input(file)) {
        scan_numeric_field(file, field);
        fields.push_back(Field{std::string(field.text, field.length), field.float_marker});
    }
    return fields;
}

// Every line of the file as read_text_line gives them.
inline std::vector<std::string> read_all_lines(InputTextFile& file) {
    std::vector<std::string> lines;
    LineText line;
    while (!at_end_of_input(file)) {
        EXPECT_TRUE(read_text_line(file, line));
        lines.emplace_back(line.data == nullptr ? "" : std::string(line.data, line.size));
    }
    release_line_text(line);
    return lines;
}

// A string literal with its zero bytes: bytes("a\0b") has three characters.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// A readable test name from any text.
inline std::string name_of(const std::string& text) {
    std::string out;
    for (char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

// The second pass over a file into arrays made here: the records begun and
// the values read.  exact: fields built character by character only.
struct Records {
    std::int64_t begun = 0;
    std::vector<double> t;
    std::vector<float> re;
    std::vector<float> im;
};

inline Records read_records(const std::string& path, std::int32_t n, std::int32_t m, double fc,
                            bool exact = false, std::size_t chunk = kInputChunkSize) {
    Records r;
    r.t.assign(static_cast<std::size_t>(n), 0.0);
    r.re.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(m), 0.0f);
    r.im.assign(r.re.size(), 0.0f);
    SampleSet set;
    set.sample_count = n;
    set.channel_count = m;
    set.stamp_store = r.t.data();
    set.x_re = r.re.data();
    set.x_im = r.im.data();
    InputTextFile file;
    EXPECT_EQ(open_text_input(file, path, chunk), 0);
    file.exact_fields = exact;
    r.begun = read_sample_records(file, n, m, fc, set);
    close_text_input(file);
    return r;
}

// Seeded draws for the generated texts of the random tests.
class RandomDraws {
   public:
    explicit RandomDraws(std::uint64_t seed) : rng_(seed) {}

    int uniform(int lo, int hi) {
        return lo + static_cast<int>(rng_() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    double unit() { return static_cast<double>(rng_() >> 11) * 0x1p-53; }
    std::uint64_t bits() { return rng_(); }

   private:
    std::mt19937_64 rng_;
};

}  // namespace optcomb::testing
