// Number texts (first version: the C library's conversion).
#include "output/number_text.h"

#include <cstdio>

namespace optcomb {

namespace {
std::size_t with_blank(char* out, int n) {
    if (out[1] == '-') {
        for (int i = 0; i < n; ++i) out[i] = out[i + 1];
        return static_cast<std::size_t>(n);
    }
    return static_cast<std::size_t>(n) + 1;
}
}  // namespace

std::size_t format_single(float value, char* out) {
    char tmp[kNumberTextMax + 8];
    int n = std::snprintf(tmp + 1, sizeof tmp - 1, "%.7g", static_cast<double>(value));
    tmp[0] = ' ';
    std::size_t len = with_blank(tmp, n);
    for (std::size_t i = 0; i < len; ++i) out[i] = tmp[i];
    return len;
}

std::size_t format_double(double value, char* out) {
    char tmp[kNumberTextMax + 8];
    int n = std::snprintf(tmp + 1, sizeof tmp - 1, "%.16g", value);
    tmp[0] = ' ';
    std::size_t len = with_blank(tmp, n);
    for (std::size_t i = 0; i < len; ++i) out[i] = tmp[i];
    return len;
}

std::size_t format_int(std::int64_t value, char* out) {
    char tmp[kNumberTextMax + 8];
    int n = std::snprintf(tmp + 1, sizeof tmp - 1, "%lld", static_cast<long long>(value));
    tmp[0] = ' ';
    std::size_t len = with_blank(tmp, n);
    for (std::size_t i = 0; i < len; ++i) out[i] = tmp[i];
    return len;
}

}  // namespace optcomb
