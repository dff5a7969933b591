// The one writer of bytes to a descriptor: partial writes are continued and
// interrupted ones retried; the caller decides whether a refusal matters.
#pragma once

#include <cstddef>

namespace optcomb {

// Hands data[0 .. size) to the system and returns how many bytes it took: size,
// or fewer when a write was refused (errno then tells why).  Async-signal-safe.
std::size_t write_fully(int fd, const char* data, std::size_t size);

}  // namespace optcomb
