// Generator of realistic sample captures for the input benchmark: N lines of a
// time stamp and M noisy complex samples, written as the capture tools do.
// Usage: optcomb_gen_capture N M OUTPUT [crlf]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s N M OUTPUT [crlf]\n", argv[0]);
        return 2;
    }
    const long long n = std::atoll(argv[1]);
    const int m = std::atoi(argv[2]);
    const char* line_end = (argc > 4 && std::strcmp(argv[4], "crlf") == 0) ? "\r\n" : "\n";
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    std::mt19937_64 rng(12345);
    std::normal_distribution<double> noise(0.0, 0.3);
    const double tone = 1000.0;  // Hz, seen by every channel with its own gain and phase
    // Room for the time stamp and every channel's two texts (at most 2 x 15
    // characters and their blanks), however many channels there are.
    std::vector<char> room(64 + 40 * static_cast<std::size_t>(m));
    char* const line = room.data();
    const int line_size = static_cast<int>(room.size());
    for (long long i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) * 0.000125;
        int len = std::snprintf(line, room.size(), "%.16g", t);
        for (int j = 0; j < m && len < line_size - 64; ++j) {
            const double gain = 1.0 / (1.0 + j);
            const double phase = 2.0 * M_PI * tone * t + 0.7 * j;
            const double re = gain * std::cos(phase) + noise(rng);
            const double im = gain * std::sin(phase) + noise(rng);
            len += std::snprintf(line + len, room.size() - static_cast<std::size_t>(len),
                                 " %.7g %.7g", re, im);
        }
        std::fputs(line, out);
        std::fputs(line_end, out);
    }
    std::fclose(out);
    return 0;
}
