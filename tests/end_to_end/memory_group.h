// A memory control group of its own for one run of the tool, made below the
// test process's group: the version 1 memory controller or, where only the
// unified hierarchy has it, cgroup v2.  Root may make one wherever the
// controller is mounted; elsewhere the tests that need it are skipped.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace optcomb::testing {

// Where this process's memory group lies, and the names of its limit files.
struct MemoryHierarchy {
    std::string folder;             // the process's group; empty when none is found
    std::string limit_file;         // memory.limit_in_bytes or memory.max
    std::string swap_limit_file;    // memory.memsw.limit_in_bytes or memory.swap.max
    bool swap_limit_is_sum = true;  // v1 limits memory and swap together
};

inline std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mount point of the first mount of type (with option, for version 1).
inline std::string mount_point_of(const std::string& type, const std::string& option) {
    std::istringstream mounts(text_of("/proc/self/mountinfo"));
    for (std::string line; std::getline(mounts, line);) {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream after(line.substr(dash + 3));
        std::string fs_type;
        std::string source;
        std::string options;
        after >> fs_type >> source >> options;
        if (fs_type != type) continue;
        if (!option.empty() && ("," + options + ",").find("," + option + ",") == std::string::npos)
            continue;
        std::istringstream before(line.substr(0, dash));
        std::string id, parent, dev, root, point;
        before >> id >> parent >> dev >> root >> point;
        return root == "/" ? point : std::string();  // a mount of a group's subtree: not used
    }
    return {};
}

inline MemoryHierarchy find_memory_hierarchy() {
    std::istringstream groups(text_of("/proc/self/cgroup"));
    std::string v1_path;
    std::string v2_path;
    for (std::string line; std::getline(groups, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (("," + controllers + ",").find(",memory,") != std::string::npos) v1_path = path;
        if (line.compare(0, 2, "0:") == 0 && controllers.empty()) v2_path = path;
    }
    MemoryHierarchy h;
    if (!v1_path.empty()) {
        const std::string mount = mount_point_of("cgroup", "memory");
        if (!mount.empty()) {
            h.folder = mount + v1_path;
            h.limit_file = "memory.limit_in_bytes";
            h.swap_limit_file = "memory.memsw.limit_in_bytes";
            return h;
        }
    }
    if (!v2_path.empty()) {
        const std::string mount = mount_point_of("cgroup2", "");
        if (!mount.empty() &&
            (" " + text_of(mount + v2_path + "/cgroup.subtree_control")).find(" memory") !=
                std::string::npos) {
            h.folder = mount + v2_path;
            h.limit_file = "memory.max";
            h.swap_limit_file = "memory.swap.max";
            h.swap_limit_is_sum = false;
        }
    }
    return h;
}

// A fresh group with a memory limit (and no swap beyond it), removed again
// when the object goes; ok() false with why() when none can be made.
class MemoryGroup {
   public:
    explicit MemoryGroup(std::uint64_t limit_bytes) {
        static int serial = 0;
        const MemoryHierarchy h = find_memory_hierarchy();
        if (h.folder.empty()) {
            why_ = "no memory controller in /proc/self/cgroup with a writable hierarchy";
            return;
        }
        folder_ = h.folder + "/optcomb_test_" + std::to_string(::getpid()) + "_" +
                  std::to_string(++serial);
        std::error_code error;
        if (!std::filesystem::create_directory(folder_, error)) {
            why_ = "cannot make " + folder_ + ": " + error.message();
            folder_.clear();
            return;
        }
        if (!put(h.limit_file, std::to_string(limit_bytes))) {
            why_ = "cannot write " + folder_ + "/" + h.limit_file;
            return;
        }
        // Without swap the limit is all there is (the file is missing where
        // the kernel keeps no swap account).
        put(h.swap_limit_file, h.swap_limit_is_sum ? std::to_string(limit_bytes) : "0");
        ok_ = true;
    }
    ~MemoryGroup() {
        if (folder_.empty()) return;
        // The group empties when the run's process is reaped; the system may
        // take a moment before it lets the folder go.
        for (int attempt = 0; attempt < 100 && ::rmdir(folder_.c_str()) != 0; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    const std::string& folder() const { return folder_; }

   private:
    bool put(const std::string& file, const std::string& value) {
        std::ofstream out(folder_ + "/" + file);
        out << value << "\n";
        out.flush();
        return static_cast<bool>(out);
    }

    std::string folder_;
    std::string why_;
    bool ok_ = false;
};

}  // namespace optcomb::testing
