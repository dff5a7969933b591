// Fuzz inputs become real files: the readers under test read by name.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace optcomb::fuzzing {

// Writes the bytes to a file of this process's own and returns its name.
inline const std::string& write_input_file(const std::uint8_t* data, std::size_t size) {
    static const std::string name = "/tmp/optcomb_fuzz_" + std::to_string(::getpid()) + ".txt";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f != nullptr) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return name;
}

}  // namespace optcomb::fuzzing
