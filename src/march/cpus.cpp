#include "march/cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

unsigned affinity_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    // More CPUs than a cpu_set_t holds: ask with a larger mask.
    for (int cpus = 2 * CPU_SETSIZE; cpus <= 1 << 16; cpus *= 2) {
        cpu_set_t* large = CPU_ALLOC(cpus);
        if (large == nullptr) {
            break;
        }
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, large);
        const int count = sched_getaffinity(0, size, large) == 0 ? CPU_COUNT_S(size, large) : 0;
        CPU_FREE(large);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    return 1;
}

std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Mount points are written with \ooo for a space, a tab, a line end or \.
std::string unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) &&
            is_octal(text[i + 2]) && is_octal(text[i + 3])) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool in_list(std::string_view list, std::string_view item)
{
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (list.substr(from, comma - from) == item) {
            return true;
        }
        from = comma + 1;
    }
    return false;
}

// A control group hierarchy as mounted: where, and which group its root is.
struct mount {
    std::string root;
    std::string point;
};

// The mounts of version 2 (`controller` empty) or of the version 1
// hierarchy that holds `controller`.
std::vector<mount> mounts_of(const std::string& root, std::string_view controller)
{
    std::vector<mount> found;
    std::ifstream in(root + "/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // id parent major:minor root point options [optional...] - type source super
        const std::vector<std::string> words = words_of(line);
        const auto dash = std::find(words.begin(), words.end(), "-");
        if (words.size() < 5 || dash == words.end() || words.end() - dash < 4) {
            continue;
        }
        const std::string& type = dash[1];
        const std::string& super_options = dash[3];
        if (controller.empty() ? type == "cgroup2"
                               : type == "cgroup" && in_list(super_options, controller)) {
            found.push_back({unescaped(words[3]), unescaped(words[4])});
        }
    }
    return found;
}

// The group's path in the version 2 hierarchy (`controller` empty) or in
// the version 1 hierarchy that holds `controller`.
std::optional<std::string> group_of(const std::string& root, std::string_view controller)
{
    std::ifstream in(root + "/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        const bool version_2 = line.compare(0, first, "0") == 0 && controllers.empty();
        if (controller.empty() ? version_2 : in_list(controllers, controller)) {
            return line.substr(second + 1);
        }
    }
    return std::nullopt;
}

// Quota over period, rounded up without overflow, and as many as an unsigned
// holds at most; nothing for "max" or -1 (no quota).
std::optional<unsigned> cpus_of(long long quota, long long period)
{
    if (quota <= 0 || period <= 0) {
        return std::nullopt;
    }
    const long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::min<long long>(cpus, std::numeric_limits<unsigned>::max()));
}

std::optional<unsigned> quota_in(const std::string& folder, bool version_2)
{
    long long quota = -1;
    long long period = 0;
    if (version_2) {
        std::ifstream in(folder + "/cpu.max");
        std::string text;
        if (!(in >> text >> period) || text == "max") {
            return std::nullopt;
        }
        std::istringstream(text) >> quota;
    } else {
        std::ifstream(folder + "/cpu.cfs_quota_us") >> quota;
        std::ifstream(folder + "/cpu.cfs_period_us") >> period;
    }
    return cpus_of(quota, period);
}

// The smallest quota of the group and the groups above it, up to the mount.
std::optional<unsigned> smallest_quota(const std::string& root, bool version_2)
{
    const std::optional<std::string> group = group_of(root, version_2 ? "" : "cpu");
    if (!group) {
        return std::nullopt;
    }
    std::optional<unsigned> smallest;
    for (const mount& m : mounts_of(root, version_2 ? "" : "cpu")) {
        // The group as seen from this mount's root.
        if (group->compare(0, m.root.size(), m.root) != 0) {
            continue;
        }
        std::string below = m.root == "/" ? *group : group->substr(m.root.size());
        if (!below.empty() && below.front() != '/') {
            continue;  // a group whose name only begins like the mount's root
        }
        for (;;) {
            std::string folder = root;
            folder += m.point;
            folder += below;
            if (const auto cpus = quota_in(folder, version_2)) {
                smallest = smallest ? std::min(*smallest, *cpus) : *cpus;
            }
            if (below.empty() || below == "/") {
                break;
            }
            below.resize(below.find_last_of('/'));  // the group above: "/a/b" to "/a" to ""
        }
        break;
    }
    return smallest;
}

}  // namespace

std::optional<unsigned> quota_cpus(const std::string& root)
{
    const std::optional<unsigned> v2 = smallest_quota(root, true);
    const std::optional<unsigned> v1 = smallest_quota(root, false);
    if (v1 && v2) {
        return std::min(*v1, *v2);
    }
    return v1 ? v1 : v2;
}

unsigned usable_cpus(const std::string& root)
{
    const unsigned cpus = affinity_cpus();
    const std::optional<unsigned> quota = quota_cpus(root);
    return quota ? std::min(cpus, *quota) : cpus;
}

unsigned threads_for(double trapezoids, unsigned cpus, const thread_costs& costs)
{
    const double alone = trapezoids * costs.trapezoid;
    if (!(alone > 0.0) || cpus < 2) {
        return 1;
    }
    if (std::isinf(alone)) {
        return cpus;
    }
    // n threads take alone / n + first_worker + (n - 2) * next_worker, least
    // at n = sqrt(alone / next_worker): of the whole numbers around it, the
    // quicker, within the CPUs.
    auto time_on = [&](double n) {
        return alone / n + costs.first_worker + (n - 2.0) * costs.next_worker;
    };
    const double best = std::sqrt(alone / costs.next_worker);
    double n = std::floor(best);
    if (time_on(n + 1.0) < time_on(n)) {
        n += 1.0;
    }
    n = std::clamp(n, 2.0, static_cast<double>(cpus));
    if (!(time_on(n) < alone)) {
        return 1;
    }
    return static_cast<unsigned>(n);
}
