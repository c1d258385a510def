// The CPUs a control group's quota grants, read from small trees of the
// files the kernel shows, laid out in a test folder as it lays them out.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "march/cpus.hpp"
#include "support/cpu_sets.hpp"
#include "support/sanitizers.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of its own for each tree, removed afterwards.
class file_tree {
public:
    // The process id keeps test programs running at the same time apart, and the name keeps the
    // trees of one program apart, so each tree needs a name of its own. The folder itself appears
    // only with the first write.
    explicit file_tree(const std::string& name)
        : root_(fs::temp_directory_path() /
                ("normal_area_cpus_" + std::to_string(getpid()) + "_" + name))
    {
        // A program stopped before its destructors ran leaves its folder behind, and process ids
        // come round again. Stale files would otherwise be read as part of the new tree.
        fs::remove_all(root_);
    }
    ~file_tree() { fs::remove_all(root_); }
    // The object owns its folder: a copy's destructor would delete the files while the other still
    // needs them.
    file_tree(const file_tree&) = delete;
    file_tree& operator=(const file_tree&) = delete;

    // The path must be relative, as in "proc/self/cgroup". Joining an absolute path to root_ would
    // drop root_ and write to the real file system.
    void write(const fs::path& path, const std::string& text) const
    {
        const fs::path file = root_ / path;
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before any code under test opens it. Writing the same path twice replaces the text.
        std::ofstream(file) << text;
    }
    std::string root() const { return root_.string(); }

private:
    fs::path root_;
};

// The file system type is read after the lone dash, since the number of optional fields before it,
// such as shared:4, varies between lines.
const std::string version_2_mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";
// Here the mount point itself has a comma in it, and the controllers stand as options at the end
// of the line.
const std::string version_1_mount =
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n";

// One tree and the answer expected from it. The paths in files are relative to the tree's root,
// and an empty cpus means that no quota applies, which differs from a quota of any number.
struct quota_case {
    const char* what;
    std::string mountinfo;
    std::string cgroup;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<unsigned> cpus;
};

TEST(QuotaCpus, TheSmallestQuotaOfTheGroupAndItsParentsRoundedUp)
{
    // Quota over period, rounded up: 150000 / 100000 is 1.5, so 2. 429496729600000 / 100000 is
    // 4294967296, one more than a 32-bit unsigned holds, so the answer stays at the maximum.
    // 9223372036854775807 is the largest signed 64-bit value: adding a period less one before
    // dividing would overflow it. In the mount points, \040 is octal for 4 * 8 = 32, a space, and
    // \134 for 64 + 3 * 8 + 4 = 92, a backslash.
    const quota_case cases[] = {
        {"version 2: two CPUs",
         version_2_mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "200000 100000\n"}},
         2},
        {"version 2: no quota",
         version_2_mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"version 2: one and a half CPUs count as two",
         version_2_mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "150000 100000\n"}},
         2},
        {"version 2: half a CPU still gets one",
         version_2_mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "50000 100000\n"}},
         1},
        {"version 2: the quota of a parent",
         version_2_mount,
         "0::/a/b\n",
         {{"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"}},
         3},
        {"version 2: a child's smaller quota",
         version_2_mount,
         "0::/a/b\n",
         {{"sys/fs/cgroup/a/b/cpu.max", "100000 100000\n"},
          {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"}},
         1},
        {"version 1: quota over period",
         version_1_mount,
         "4:cpu,cpuacct:/job\n",
         {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "25000\n"}},
         4},
        {"version 1: a quota below one period",
         version_1_mount,
         "4:cpu,cpuacct:/job\n",
         {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "25000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         1},
        {"version 1: -1 is no quota",
         version_1_mount,
         "4:cpu,cpuacct:/job\n",
         {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"version 1 in a container: the group is the mount's root",
         "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
         "3:cpu:/docker/abc\n",
         {{"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "300000\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         3},
        {"version 1 beside an empty version 2 hierarchy",
         version_1_mount + "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n",
         "4:cpu,cpuacct:/\n0::/\n",
         {{"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "200000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         2},
        {"a mount point with a space in it",
         "30 23 0:26 / /sys/fs/my\\040groups rw - cgroup2 cgroup2 rw\n",
         "0::/job\n",
         {{"sys/fs/my groups/job/cpu.max", "200000 100000\n"}},
         2},
        {"a mount point with a backslash in it: \\134, the first digit weighing 64",
         "30 23 0:26 / /sys/fs/my\\134groups rw - cgroup2 cgroup2 rw\n",
         "0::/job\n",
         {{"sys/fs/my\\groups/job/cpu.max", "200000 100000\n"}},
         2},
        {"lines that are no mount passed over: too short, no separator, nothing after it",
         "garbage\n31 23 0:27 / /a rw shared:1 cgroup2 x y\n32 23 0:28 / /b rw - cgroup2\n" +
             version_2_mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "200000 100000\n"}},
         2},
        {"the version 2 mount after the root file system's",
         "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n" + version_2_mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "200000 100000\n"}},
         2},
        {"both versions: the smaller, version 1's",
         version_1_mount + "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n",
         "4:cpu,cpuacct:/job\n0::/job\n",
         {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/unified/job/cpu.max", "300000 100000\n"}},
         2},
        {"both versions: the smaller, version 2's",
         version_1_mount + "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n",
         "4:cpu,cpuacct:/job\n0::/job\n",
         {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/unified/job/cpu.max", "200000 100000\n"}},
         2},
        {"version 2: 2^32 CPUs, more than an unsigned holds, count as the most it holds",
         version_2_mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "429496729600000 100000\n"}},
         std::numeric_limits<unsigned>::max()},
        {"version 2: the largest quota, rounded up without overflow",
         version_2_mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "9223372036854775807 100000\n"}},
         std::numeric_limits<unsigned>::max()},
        {"version 1: the largest quota",
         version_1_mount,
         "4:cpu,cpuacct:/job\n",
         {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "9223372036854775807\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         std::numeric_limits<unsigned>::max()},
        {"version 1 in a container: a group whose name only begins like the mount's root",
         "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
         "3:cpu:/docker/abcdef\n",
         {{"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "300000\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"a controller whose name only begins with cpu",
         "35 32 0:32 / /sys/fs/cgroup/cpuset rw - cgroup cgroup rw,cpuset\n",
         "3:cpuset:/\n",
         {{"sys/fs/cgroup/cpuset/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpuset/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"no control group files at all", "", "", {}, std::nullopt},
    };
    int index = 0;
    for (const auto& c : cases) {
        const file_tree tree(std::to_string(index++));
        // Both files are written for every case, so the last one has them empty, not absent.
        tree.write("proc/self/mountinfo", c.mountinfo);
        tree.write("proc/self/cgroup", c.cgroup);
        for (const auto& [path, text] : c.files) {
            tree.write(path, text);
        }
        // Comparing optionals tells no quota from a quota of one CPU. A mismatch is reported with
        // the case's description, and the remaining cases still run.
        EXPECT_EQ(quota_cpus(tree.root()), c.cpus) << c.what;
    }
}

// The quota and the calling thread's affinity mask, each bounding the other.
TEST(UsableCpus, TheFewerOfTheAffinityMaskAndTheQuota)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // Counted from the mask, not from the machine, because the tests may themselves have been
    // started on only some of its CPUs.
    const auto every = static_cast<unsigned>(CPU_COUNT(&all));
    const cpu_set_t one = first_cpu_of(all);
    struct usable_case {
        const char* what;
        bool on_one_cpu;      // else on every CPU of the mask
        const char* cpu_max;  // nullptr: no quota
        unsigned cpus;
    };
    // The expected number is the smaller of the two bounds. In the last case the quota comes to
    // 2^32 CPUs: cut down to 32 bits by wrapping it would be 0, and the affinity mask would no
    // longer decide.
    const usable_case cases[] = {
        {"one CPU of affinity under a quota of 2", true, "200000 100000\n", 1},
        {"one CPU of affinity, no quota", true, nullptr, 1},
        {"every CPU under a quota of 1", false, "100000 100000\n", 1},
        {"every CPU, no quota", false, nullptr, every},
        {"every CPU under a quota of more than an unsigned holds", false,
         "429496729600000 100000\n", every},
    };
    int index = 0;
    for (const auto& c : cases) {
        const file_tree tree("usable_" + std::to_string(index++));
        tree.write("proc/self/mountinfo", version_2_mount);
        tree.write("proc/self/cgroup", "0::/job\n");
        // Without this file the group is still named in the tree but has no quota to read.
        if (c.cpu_max != nullptr) {
            tree.write("sys/fs/cgroup/job/cpu.max", c.cpu_max);
        }
        // On a thread of its own, whose mask is its own.
        unsigned cpus = 0;
        // A new thread starts with its creator's mask, and pid 0 below means the calling thread,
        // so narrowing it leaves the test's own thread on every CPU for the next case. The join
        // comes before cpus is read.
        std::thread([&] {
            if (c.on_one_cpu) {
                // A failed ASSERT returns from the lambda only. Then cpus stays 0, which no case
                // expects, so the check after the join fails as well.
                ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
            }
            cpus = usable_cpus(tree.root());
        }).join();
        EXPECT_EQ(cpus, c.cpus) << c.what;
    }
}

// The CPUs of the mask in a child whose sched_getaffinity fails, as the
// kernel's does where the machine has more CPUs than a mask holds, for every
// mask of `failing_up_to` bytes or fewer; on one CPU or on all.
int usable_where_masks_fail(std::uint32_t failing_up_to, bool on_one_cpu, const cpu_set_t& one)
{
    // A seccomp filter cannot be taken off again, so it is set in a child that ends right after
    // its one answer.
    const pid_t pid = fork();
    if (pid == 0) {
        if (on_one_cpu && sched_setaffinity(0, sizeof one, &one) != 0) {
            _exit(255);
        }
        // A jump counts the instructions it skips. Any other system call skips three, to ALLOW.
        // For sched_getaffinity, a size above failing_up_to skips one, also to ALLOW, and the rest
        // fall through to EINVAL. With a limit of 128, a 128-byte mask fails and a 256-byte one
        // reaches the kernel; with 0xffffffff no size is greater, so all fail.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sched_getaffinity, 0, 3),
            // The mask's size, the low half of the second argument.
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
            BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, failing_up_to, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        cpu_set_t set;
        // An unprivileged process may set a filter only after giving up new privileges, hence the
        // order. The last call proves that the filter works: if an ordinary mask can still be
        // read, the case would test nothing.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0 ||
            sched_getaffinity(0, sizeof set, &set) == 0) {
            _exit(255);
        }
        // An exit status keeps 8 bits and 255 stands for a failed setup, so 300 CPUs are reported
        // as 254. Leaving by _exit skips the exit handlers and buffered output copied from the
        // parent.
        _exit(static_cast<int>(std::min(usable_cpus("/nonexistent"), 254U)));
    }
    int status = 0;
    // A child killed by a signal has no exit status to read and counts as a failure too.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

TEST(UsableCpus, FromALargerMaskOrOneWhereNoMaskCanBeRead)
{
    if (under_emulation) {
        GTEST_SKIP() << "the filter would see the emulator's system calls, not the program's";
    }
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // Capped as the child caps its answer, or a machine with 300 CPUs would compare 300 with 254.
    const int every = std::min(CPU_COUNT(&all), 254);
    const cpu_set_t one = first_cpu_of(all);
    struct mask_case {
        const char* what;
        std::uint32_t failing_up_to;  // bytes
        bool on_one_cpu;
        int cpus;
    };
    // The first case leaves the child on every CPU, so its answer of 1 comes from having no mask
    // to read, not from a narrow one.
    const mask_case cases[] = {
        {"no mask can be read: one CPU", 0xffffffff, false, 1},
        {"only masks larger than cpu_set_t: every CPU, from one of those", sizeof(cpu_set_t), false,
         every},
        {"the same on one CPU: the calling thread's mask", sizeof(cpu_set_t), true, 1},
    };
    for (const auto& c : cases) {
        const int cpus = usable_where_masks_fail(c.failing_up_to, c.on_one_cpu, one);
        // The skip returns from the whole test, so the cases after this one are not tried.
        if (cpus < 0) {
            GTEST_SKIP() << "no seccomp filter could be set";
        }
        EXPECT_EQ(cpus, c.cpus) << c.what;
    }
}

TEST(QuotaCpus, NeverMoreThanTheAffinityMaskNorFewerThanOne)
{
    // With no root given, the answer depends on the machine running the test, so only its bounds
    // can be checked.
    const unsigned cpus = usable_cpus();
    EXPECT_GE(cpus, 1U);
    EXPECT_LE(cpus, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)));
    // Where no quota is set there is nothing to compare.
    if (const auto quota = quota_cpus()) {
        EXPECT_LE(cpus, *quota);
    }
}

}  // namespace
