// Generator of SigMF recordings for the recording benchmark: N instants of M
// channels (a tone of its own gain and phase per channel plus Gaussian
// noise, as optcomb_gen_capture makes them), cf32_le or ci16_le.
// Usage: optcomb_gen_recording N M cf32_le|ci16_le BASE
// writes BASE.sigmf-meta and BASE.sigmf-data.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s N M cf32_le|ci16_le BASE\n", argv[0]);
        return 2;
    }
    const long long n = std::atoll(argv[1]);
    const int m = std::atoi(argv[2]);
    // The type is checked before any file is opened, so a misspelt one leaves existing recordings
    // untouched. The accepted text also goes unchanged into the metadata.
    const bool ints = std::strcmp(argv[3], "ci16_le") == 0;
    if (!ints && std::strcmp(argv[3], "cf32_le") != 0) {
        std::fprintf(stderr, "%s: the type is cf32_le or ci16_le\n", argv[0]);
        return 2;
    }
    const double rate = 2e6;
    const std::string base = argv[4];
    std::FILE* meta = std::fopen((base + ".sigmf-meta").c_str(), "w");
    std::FILE* data = std::fopen((base + ".sigmf-data").c_str(), "wb");
    if (meta == nullptr || data == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    std::fprintf(meta,
                 "{\"global\": {\"core:datatype\": \"%s\", \"core:sample_rate\": %.17g, "
                 "\"core:num_channels\": %d, \"core:version\": \"1.2.0\"}, "
                 "\"captures\": [{\"core:sample_start\": 0}], \"annotations\": []}\n",
                 argv[3], rate, m);
    std::fclose(meta);
    std::mt19937_64 rng(12345);
    std::normal_distribution<double> noise(0.0, 0.3);
    const double tone = 1000.0;
    // Sized for the wider type, 8 bytes per channel; ci16_le fills only the first half.
    std::vector<char> row(static_cast<std::size_t>(m) * 8);
    for (long long i = 0; i < n; ++i) {
        // At 2e6 instants per second the 1000 Hz tone repeats every 2000 instants.
        const double t = static_cast<double>(i) / rate;
        for (int j = 0; j < m; ++j) {
            // Channel 0 has gain 1, channel 1 has 1/2, channel 2 has 1/3, and each is 0.7 rad
            // ahead of the one before.
            const double gain = 1.0 / (1.0 + j);
            const double phase = 2.0 * M_PI * tone * t + 0.7 * j;
            const double re = gain * std::cos(phase) + noise(rng);
            const double im = gain * std::sin(phase) + noise(rng);
            if (ints) {
                // A value of 1.0 becomes 8000. The 16-bit range ends near 4.09, which even at gain
                // 1 takes noise of more than ten standard deviations.
                const std::int16_t parts[2] = {static_cast<std::int16_t>(std::lround(re * 8000)),
                                               static_cast<std::int16_t>(std::lround(im * 8000))};
                // The bytes are copied in the machine's own order, which matches the _le type
                // names on a little-endian processor.
                std::memcpy(row.data() + j * 4, parts, 4);
            } else {
                const float parts[2] = {static_cast<float>(re), static_cast<float>(im)};
                std::memcpy(row.data() + j * 8, parts, 8);
            }
        }
        // One row per instant keeps the channels interleaved, real part before imaginary: with M =
        // 2 a row is 8 bytes as ci16_le and 16 as cf32_le.
        std::fwrite(row.data(), 1, static_cast<std::size_t>(m) * (ints ? 4 : 8), data);
    }
    std::fclose(data);
    return 0;
}
