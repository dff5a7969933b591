// Reading the machine's memory, the control group's limit and the resource
// limits that bound the run's arrays.
#include "numeric/memory_budget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace optcomb {

namespace {

// A small text file of the system, whole; empty when it cannot be read.
std::string read_system_file(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0 || text.size() > (std::size_t{1} << 20)) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The next line of text from pos on (without its LF); pos moves past it.
std::string_view next_line(std::string_view text, std::size_t& pos) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
}

// The blank-separated words of a line.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && line[p] == ' ') ++p;
        const std::size_t start = p;
        while (p < line.size() && line[p] != ' ') ++p;
        if (p > start) words.push_back(line.substr(start, p - start));
    }
    return words;
}

bool has_item(std::string_view list, std::string_view item) {
    std::size_t p = 0;
    while (p <= list.size()) {
        const std::size_t end = std::min(list.find(',', p), list.size());
        if (list.substr(p, end - p) == item) return true;
        p = end + 1;
    }
    return false;
}

// A limit file's value: digits, or "max" (no limit).
std::uint64_t limit_value(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (value > (kNoLimit - d) / 10) return kNoLimit;
        value = value * 10 + d;
        ++digits;
    }
    return digits > 0 ? value : kNoLimit;
}

// One hierarchy that holds memory limits: where it is mounted, which of its
// groups the mount shows as its top, and the name of its limit file.
struct Hierarchy {
    std::string_view mount_point;
    std::string_view mount_root;
    const char* limit_file;
};

// The least limit of the group at path and of every group above it up to the
// mount's top.
std::uint64_t least_limit_upwards(const Hierarchy& h, std::string_view path,
                                  const std::string& root) {
    if (h.mount_root != "/" && path.substr(0, h.mount_root.size()) == h.mount_root)
        path.remove_prefix(h.mount_root.size());
    std::uint64_t least = kNoLimit;
    for (;;) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        std::string file = root;
        file.append(h.mount_point);
        file.append(path);
        file += '/';
        file += h.limit_file;
        const std::string text = read_system_file(file);
        if (!text.empty()) least = std::min(least, limit_value(text));
        if (path.empty()) return least;
        const std::size_t slash = path.rfind('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    }
}

}  // namespace

std::uint64_t memory_budget(const MemoryLimits& limits) {
    return std::min({limits.ram_and_swap, limits.control_group, limits.address_space, limits.data});
}

std::uint64_t control_group_memory_limit(std::string_view proc_cgroup, std::string_view mountinfo,
                                         const std::string& root) {
    // The mounts of the unified hierarchy and of the version 1 memory controller:
    // "ID PARENT DEV ROOT MOUNT-POINT OPTIONS ... - TYPE SOURCE SUPER-OPTIONS".
    Hierarchy unified{{}, {}, nullptr};
    Hierarchy memory_v1{{}, {}, nullptr};
    for (std::size_t pos = 0; pos < mountinfo.size();) {
        const std::vector<std::string_view> w = words_of(next_line(mountinfo, pos));
        const auto dash = std::find(w.begin(), w.end(), std::string_view("-"));
        if (w.size() < 5 || dash == w.end() || w.end() - dash < 4) continue;
        const std::string_view type = dash[1];
        if (type == "cgroup2" && unified.limit_file == nullptr)
            unified = {w[4], w[3], "memory.max"};
        else if (type == "cgroup" && has_item(dash[3], "memory") && memory_v1.limit_file == nullptr)
            memory_v1 = {w[4], w[3], "memory.limit_in_bytes"};
    }
    // The process's groups: "ID:CONTROLLERS:PATH", "0::PATH" in the unified hierarchy.
    std::uint64_t least = kNoLimit;
    for (std::size_t pos = 0; pos < proc_cgroup.size();) {
        const std::string_view line = next_line(proc_cgroup, pos);
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (controllers.empty() && line.substr(0, first) == "0" && unified.limit_file != nullptr)
            least = std::min(least, least_limit_upwards(unified, path, root));
        else if (has_item(controllers, "memory") && memory_v1.limit_file != nullptr)
            least = std::min(least, least_limit_upwards(memory_v1, path, root));
    }
    return least;
}

MemoryLimits read_memory_limits() {
    MemoryLimits limits;
    struct sysinfo info;
    if (sysinfo(&info) == 0)
        limits.ram_and_swap =
            (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
    limits.control_group = control_group_memory_limit(read_system_file("/proc/self/cgroup"),
                                                      read_system_file("/proc/self/mountinfo"), "");
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        limits.address_space = limit.rlim_cur;
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        limits.data = limit.rlim_cur;
    return limits;
}

std::uint64_t memory_for_arrays() {
    static const std::uint64_t budget = memory_budget(read_memory_limits());
    return budget;
}

}  // namespace optcomb
