// Reading the bounds on the run's arrays and what of each is in use: the
// machine's memory, the control group's limit and the resource limits.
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
// groups the mount shows as its top, and the names of its files: the limit,
// the memory in use, and in the statistics the two counts of file pages.
struct Hierarchy {
    std::string_view mount_point;
    std::string_view mount_root;
    const char* limit_file;
    const char* usage_file;
    std::string_view active_file_key;
    std::string_view inactive_file_key;
};

constexpr Hierarchy kUnified{
    {}, {}, "memory.max", "memory.current", "active_file", "inactive_file"};
constexpr Hierarchy kMemoryV1{{},
                              {},
                              "memory.limit_in_bytes",
                              "memory.usage_in_bytes",
                              "total_active_file",
                              "total_inactive_file"};

// The value of key in a statistics text of "key value" lines; 0 without it.
std::uint64_t stat_value(std::string_view stat, std::string_view key) {
    for (std::size_t pos = 0; pos < stat.size();) {
        const std::string_view line = next_line(stat, pos);
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == ' ') {
            const std::uint64_t value = limit_value(line.substr(key.size() + 1));
            return value == kNoLimit ? 0 : value;
        }
    }
    return 0;
}

// What the group in folder holds and cannot give back: its use less its
// file pages (clamped at 0).
std::uint64_t unreclaimable_use(const Hierarchy& h, const std::string& folder) {
    const std::uint64_t usage = limit_value(read_system_file(folder + h.usage_file));
    if (usage == kNoLimit) return 0;
    const std::string stat = read_system_file(folder + "memory.stat");
    const std::uint64_t files =
        stat_value(stat, h.active_file_key) + stat_value(stat, h.inactive_file_key);
    return usage > files ? usage - files : 0;
}

std::uint64_t room_of(const MemoryBound& b) {
    if (b.limit == kNoLimit) return kNoLimit;
    return b.limit > b.in_use ? b.limit - b.in_use : 0;
}

// The bound of the group at path and of every group above it up to the
// mount's top that leaves the least room.
MemoryBound tightest_bound_upwards(const Hierarchy& h, std::string_view path,
                                   const std::string& root) {
    if (h.mount_root != "/" && path.substr(0, h.mount_root.size()) == h.mount_root)
        path.remove_prefix(h.mount_root.size());
    MemoryBound tightest;
    for (;;) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        std::string folder = root;
        folder.append(h.mount_point);
        folder.append(path);
        folder += '/';
        const std::string text = read_system_file(folder + h.limit_file);
        if (!text.empty()) {
            const MemoryBound here{limit_value(text), unreclaimable_use(h, folder)};
            if (room_of(here) < room_of(tightest)) tightest = here;
        }
        if (path.empty()) return tightest;
        const std::size_t slash = path.rfind('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    }
}

// The value of a "Name:   1234 kB" line of /proc/self/status, in bytes.
std::uint64_t status_bytes(std::string_view status, std::string_view name) {
    for (std::size_t pos = 0; pos < status.size();) {
        std::string_view line = next_line(status, pos);
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != ':')
            continue;
        line.remove_prefix(name.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        const std::uint64_t kib = limit_value(line);
        return kib == kNoLimit ? 0 : kib * 1024;
    }
    return 0;
}

}  // namespace

std::uint64_t memory_budget(const MemoryLimits& limits) {
    std::uint64_t group = room_of(limits.control_group);
    if (group != kNoLimit) group -= group / kPageTableShare;
    const std::uint64_t room = std::min(
        {room_of(limits.ram_and_swap), group, room_of(limits.address_space), room_of(limits.data)});
    if (room == kNoLimit) return kNoLimit;
    return room > kMemoryReserve ? room - kMemoryReserve : 0;
}

MemoryBound control_group_memory(std::string_view proc_cgroup, std::string_view mountinfo,
                                 const std::string& root) {
    // The mounts of the unified hierarchy and of the version 1 memory controller:
    // "ID PARENT DEV ROOT MOUNT-POINT OPTIONS ... - TYPE SOURCE SUPER-OPTIONS".
    Hierarchy unified = kUnified;
    Hierarchy memory_v1 = kMemoryV1;
    bool have_unified = false;
    bool have_v1 = false;
    for (std::size_t pos = 0; pos < mountinfo.size();) {
        const std::vector<std::string_view> w = words_of(next_line(mountinfo, pos));
        const auto dash = std::find(w.begin(), w.end(), std::string_view("-"));
        if (w.size() < 5 || dash == w.end() || w.end() - dash < 4) continue;
        const std::string_view type = dash[1];
        if (type == "cgroup2" && !have_unified) {
            unified.mount_point = w[4];
            unified.mount_root = w[3];
            have_unified = true;
        } else if (type == "cgroup" && has_item(dash[3], "memory") && !have_v1) {
            memory_v1.mount_point = w[4];
            memory_v1.mount_root = w[3];
            have_v1 = true;
        }
    }
    // The process's groups: "ID:CONTROLLERS:PATH", "0::PATH" in the unified hierarchy.
    MemoryBound tightest;
    for (std::size_t pos = 0; pos < proc_cgroup.size();) {
        const std::string_view line = next_line(proc_cgroup, pos);
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        MemoryBound here;
        if (controllers.empty() && line.substr(0, first) == "0" && have_unified)
            here = tightest_bound_upwards(unified, path, root);
        else if (has_item(controllers, "memory") && have_v1)
            here = tightest_bound_upwards(memory_v1, path, root);
        if (room_of(here) < room_of(tightest)) tightest = here;
    }
    return tightest;
}

ProcessMemory process_memory(std::string_view status) {
    return {status_bytes(status, "VmRSS"), status_bytes(status, "VmSize"),
            status_bytes(status, "VmData")};
}

MemoryLimits read_memory_limits() {
    MemoryLimits limits;
    const ProcessMemory own = process_memory(read_system_file("/proc/self/status"));
    struct sysinfo info;
    if (sysinfo(&info) == 0)
        limits.ram_and_swap.limit =
            (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
    limits.ram_and_swap.in_use = own.resident;
    limits.control_group = control_group_memory(read_system_file("/proc/self/cgroup"),
                                                read_system_file("/proc/self/mountinfo"), "");
    // The group holds at least the process's own pages, the binary's among them.
    limits.control_group.in_use = std::max(limits.control_group.in_use, own.resident);
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        limits.address_space.limit = limit.rlim_cur;
    limits.address_space.in_use = own.address_space;
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        limits.data.limit = limit.rlim_cur;
    limits.data.in_use = own.data;
    return limits;
}

std::uint64_t memory_for_arrays() {
    static const std::uint64_t budget = memory_budget(read_memory_limits());
    return budget;
}

}  // namespace optcomb
