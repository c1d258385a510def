// The batch power against the C library's pow, bit for bit, on every path
// this build and CPU offer, over millions of exponents: random ones, the
// march's own, small ones and the edges; and the approximation the paths
// share against the exact power, for the bound its proof rests on. Among the
// march's exponents about 1 in 1,100 are ones where glibc does not round
// the exact power to nearest: a path that kept its own result where it had
// to ask pow, or trusted itself too near a midpoint, fails there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "march/batch_power.hpp"
#include "march/density.hpp"
#include "support/exact_power.hpp"
#include "support/run_program.hpp"
#include "support/sanitizers.hpp"
#include "support/values.hpp"

namespace {

using for_tests::approximate_density_power;
using for_tests::power_approximation;
using for_tests::power_path_name;
using for_tests::raise_density_base_on;

// Native builds take millions of exponents; the sanitizers and qemu a tenth.
constexpr bool slowed = under_address_sanitizer || under_thread_sanitizer || under_emulation;
constexpr std::size_t scaled(std::size_t native) { return slowed ? native / 10 : native; }

const power_path all_paths[] = {power_path::library, power_path::portable, power_path::scalar_fma,
                                power_path::avx2, power_path::avx512};

std::vector<power_path> offered_paths()
{
    std::vector<power_path> offered;
    for (const power_path path : all_paths) {
        if (power_path_offered(path)) {
            offered.push_back(path);
        }
    }
    return offered;
}

// The library's own powers, one call at a time, never folded by the compiler.
[[gnu::noinline]] std::vector<double> library_powers(const std::vector<double>& exponents)
{
    std::vector<double> powers(exponents.size());
    for (std::size_t i = 0; i < exponents.size(); ++i) {
        const volatile double t = exponents[i];
        powers[i] = std::pow(density_base, t);
    }
    return powers;
}

// The march's exponents from -4 to 3.25, formed as the density forms them.
std::vector<double> march_exponents(extended step)
{
    std::vector<double> exponents;
    for (extended x = -4.0_x; x < 3.25_x; x = x + step) {
        exponents.push_back(density_exponent(x));
    }
    return exponents;
}

std::vector<double> uniform_exponents(std::size_t count, double low, double high,
                                      std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> within(low, high);
    std::vector<double> exponents(count);
    for (double& t : exponents) {
        t = within(engine);
    }
    return exponents;
}

// |t| from 1e-20 to 1, spread over the orders of magnitude, both signs: the
// powers next to 1.
std::vector<double> small_exponents(std::size_t count)
{
    std::vector<double> exponents = uniform_exponents(count, -20.0, 0.0, 5);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = std::pow(10.0, exponents[i]);
        exponents[i] = i % 2 == 0 ? t : -t;
    }
    return exponents;
}

// The ends of the range the proof covers and beyond, the values that are no
// numbers, and the exponents whose powers lie next to a power of two, on
// either side of it: k ln 2 / ln(base) and a few doubles around.
std::vector<double> edge_exponents()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<double> exponents = {0.0,
                                     -0.0,
                                     708.0,
                                     -708.0,
                                     std::nextafter(708.0, inf),
                                     std::nextafter(-708.0, -inf),
                                     std::nextafter(708.0, 0.0),
                                     std::nextafter(-708.0, 0.0),
                                     709.7,
                                     -745.13,
                                     -745.2,
                                     -1e5,
                                     1e300,
                                     -1e300,
                                     inf,
                                     -inf,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     tiny,
                                     -tiny,
                                     std::numeric_limits<double>::min(),
                                     0x1p-53,
                                     -0x1p-54,
                                     0x1p-52,
                                     -0x1p-53,
                                     1e-17,
                                     -1e-17};
    const auto units =
        static_cast<double>(std::log(2.0L) / std::log(static_cast<long double>(density_base)));
    for (int k = -1021; k <= 1021; ++k) {
        double t = k * units;
        for (int i = 0; i < 4; ++i) {
            t = std::nextafter(t, -inf);
        }
        for (int i = 0; i < 9; ++i, t = std::nextafter(t, inf)) {
            exponents.push_back(t);
        }
    }
    return exponents;
}

struct exponent_set {
    const char* name;
    std::vector<double> exponents;
    std::vector<double> powers;  // the library's
};

const std::vector<exponent_set>& exponent_sets()
{
    static const std::vector<exponent_set> sets = [] {
        std::vector<exponent_set> made;
        const extended step = slowed ? 1e-5_x : 1e-6_x;
        made.push_back({"the march -4 to 3.25", march_exponents(step), {}});
        made.push_back(
            {"uniform in [-745, 745]", uniform_exponents(scaled(2'000'000), -745.0, 745.0, 4), {}});
        made.push_back({"|t| from 1e-20 to 1", small_exponents(scaled(1'000'000)), {}});
        made.push_back({"edges", edge_exponents(), {}});
        for (exponent_set& set : made) {
            set.powers = library_powers(set.exponents);
        }
        return made;
    }();
    return sets;
}

// Batches of every length around the vector widths and the chunks of 256,
// starting anywhere in memory.
const std::size_t batch_sizes[] = {1,  2,  3,  4,   5,   7,   8,   9,   15,
                                   16, 17, 31, 128, 255, 256, 257, 1000};

struct outcome {
    std::size_t wrong = 0;
    std::size_t handed = 0;
    std::string first_wrong;
};

template <class raise_batch>
outcome raise_in_batches(const exponent_set& set, raise_batch raise)
{
    outcome result;
    std::vector<double> powers(set.exponents.size());
    std::size_t k = 0;
    for (std::size_t start = 0; start < set.exponents.size(); ++k) {
        const std::size_t size =
            std::min(batch_sizes[k % std::size(batch_sizes)], set.exponents.size() - start);
        result.handed += raise(set.exponents.data() + start, powers.data() + start, size);
        start += size;
    }
    for (std::size_t i = 0; i < powers.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(powers[i]) !=
                std::bit_cast<std::uint64_t>(set.powers[i]) &&
            result.wrong++ == 0) {
            std::ostringstream text;
            text << std::hexfloat << "pow(2.71828, " << set.exponents[i] << ") = " << set.powers[i]
                 << ", got " << powers[i];
            result.first_wrong = text.str();
        }
    }
    return result;
}

// "offered: library, portable, ...; chosen: avx2", the paths of this CPU.
std::string paths_here()
{
    std::string text = "offered: ";
    for (const power_path path : offered_paths()) {
        text += std::string(path == power_path::library ? "" : ", ") + power_path_name(path);
    }
    return text + "; chosen: " + power_path_name(chosen_power_path());
}

TEST(BatchPower, EveryPathGivesTheLibrarysBits)
{
    for (const exponent_set& set : exponent_sets()) {
        for (const power_path path : offered_paths()) {
            const outcome got =
                raise_in_batches(set, [path](const double* t, double* out, std::size_t n) {
                    return raise_density_base_on(path, t, out, n);
                });
            EXPECT_EQ(got.wrong, 0U)
                << power_path_name(path) << ", " << set.name << ": " << got.first_wrong;
            if (path == power_path::library) {
                EXPECT_EQ(got.handed, set.exponents.size());
            }
        }
        const outcome chosen =
            raise_in_batches(set, [](const double* t, double* out, std::size_t n) {
                raise_density_base(t, out, n);
                return std::size_t{0};
            });
        EXPECT_EQ(chosen.wrong, 0U)
            << "raise_density_base, " << set.name << ": " << chosen.first_wrong;
    }
}

TEST(BatchPower, MostOfTheMarchsPowersAreTheApproximations)
{
    // About 8 % of the march's exponents have their exact power within
    // 0.041 ulp of a midpoint, where pow must decide; the rest are certain.
    const exponent_set& march = exponent_sets().front();
    for (const power_path path : offered_paths()) {
        if (path == power_path::library) {
            continue;
        }
        const outcome got =
            raise_in_batches(march, [path](const double* t, double* out, std::size_t n) {
                return raise_density_base_on(path, t, out, n);
            });
        const double share =
            static_cast<double>(got.handed) / static_cast<double>(march.exponents.size());
        EXPECT_GT(share, 0.07) << power_path_name(path);
        EXPECT_LT(share, 0.095) << power_path_name(path);
    }
}

TEST(BatchPower, EveryPathLeavesToPowWhatTheProofDoesNotCover)
{
    // Each path's own tests of certainty, on batches that are all one kind:
    // powers next to 1, at a power of two or the double below one, where a
    // bound in ulps of the result means two things; results that may leave
    // the normal range; no numbers. And 0, whose power is exactly 1, and the
    // edge of the range the proof covers. Every power the library's.
    const double inf = std::numeric_limits<double>::infinity();
    struct kind {
        const char* what;
        std::vector<double> exponents;
        bool to_pow;
    };
    std::vector<kind> kinds = {
        {"next to 1", uniform_exponents(301, -1e-17, 1e-17, 7), true},
        {"beyond 708", uniform_exponents(301, 708.0, 745.0, 8), true},
        {"below -708", uniform_exponents(301, -745.5, -708.0, 9), true},
        {"no numbers", {inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}, true},
        {"zero", {0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0}, false},
        {"|t| = 708, the proof's edge, still its own",
         {708.0, -708.0, 708.0, -708.0, 708.0, -708.0, 708.0, -708.0, 708.0},
         false},
    };
    for (const kind& k : kinds) {
        std::vector<double> powers(k.exponents.size());
        for (const power_path path : offered_paths()) {
            const std::size_t handed =
                raise_density_base_on(path, k.exponents.data(), powers.data(), powers.size());
            EXPECT_EQ(handed, k.to_pow || path == power_path::library ? powers.size() : 0U)
                << power_path_name(path) << ", " << k.what;
            for (std::size_t i = 0; i < powers.size(); ++i) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(powers[i]),
                          std::bit_cast<std::uint64_t>(std::pow(density_base, k.exponents[i])))
                    << power_path_name(path) << ", " << k.what << ", " << k.exponents[i];
            }
        }
    }
}

// Exponents for the approximation's own checks: where the proof applies,
// |t| <= 708, and a little beyond.
std::vector<double> approximation_samples()
{
    std::vector<double> samples = uniform_exponents(scaled(30'000), -708.0, 708.0, 11);
    const std::vector<double> small = small_exponents(scaled(10'000));
    samples.insert(samples.end(), small.begin(), small.end());
    const std::vector<double>& march = exponent_sets().front().exponents;
    for (std::size_t i = 0; i < march.size(); i += march.size() / scaled(10'000)) {
        samples.push_back(march[i]);
    }
    for (const double t : edge_exponents()) {
        if (std::fabs(t) <= 710.0) {
            samples.push_back(t);
        }
    }
    return samples;
}

// The approximation's value and the exact one, both over 2^scale, and the
// ulp of its rounded value there.
struct compared {
    quad approximation;
    quad exact;
    quad ulp;
};
compared compare(double t, const power_approximation& a)
{
    int e = 0;
    std::frexp(a.high, &e);
    return {quad(a.high) + quad(a.low), exact_density_power(t) / quad_power_of_two(a.scale),
            quad(std::ldexp(1.0, e - 53))};
}

TEST(BatchPower, TheApproximationIsWithinItsErrorBound)
{
    double worst = 0.0;
    double worst_at = 0.0;
    for (const double t : approximation_samples()) {
        if (!(std::fabs(t) <= 708.0)) {
            continue;
        }
        const power_approximation a = approximate_density_power(t);
        const compared c = compare(t, a);
        const auto error = static_cast<double>((c.approximation - c.exact) / c.exact);
        if (std::fabs(error) > worst) {
            worst = std::fabs(error);
            worst_at = t;
        }
        ASSERT_EQ(a.high + a.low, a.high) << std::hexfloat << t;
    }
    EXPECT_LT(worst, 0x1p-68) << "relative error 2^" << std::log2(worst)
                              << " at t = " << std::hexfloat << worst_at;
}

// A double at a power of two or just below one has a neighbour half an ulp
// away, where distances in ulps mean something else.
bool next_to_a_binade_edge(double x)
{
    int e = 0;
    const double inf = std::numeric_limits<double>::infinity();
    return std::frexp(x, &e) == 0.5 || std::frexp(std::nextafter(x, inf), &e) == 0.5;
}

TEST(BatchPower, CertainExactlyWhereTheLibrarysBoundDecides)
{
    // Certain: the exact power within 0.46 ulp, every other double beyond
    // the library's 0.54. Doubtful only near a midpoint (or where the proof
    // does not reach): else the paths would ask pow for nothing.
    for (const double t : approximation_samples()) {
        const power_approximation a = approximate_density_power(t);
        if (t == 0.0) {
            EXPECT_TRUE(a.certain && a.high == 1.0 && a.scale == 0);
            continue;
        }
        if (!(std::fabs(t) <= 708.0)) {
            EXPECT_FALSE(a.certain) << std::hexfloat << t;
            continue;
        }
        const compared c = compare(t, a);
        const quad off = c.exact - quad(a.high);
        const auto distance = static_cast<double>((off < 0 ? -off : off) / c.ulp);
        if (a.certain) {
            EXPECT_LT(distance, 0.46) << std::hexfloat << t;
            EXPECT_FALSE(next_to_a_binade_edge(a.high)) << std::hexfloat << t;
        } else {
            EXPECT_TRUE(distance > 0.458 || next_to_a_binade_edge(a.high))
                << std::hexfloat << t << ": " << distance << " ulp from the exact power";
        }
    }
}

TEST(BatchPower, TheFastestPathOfferedIsChosen)
{
    // Told, for the test below, which runs this one on other CPUs.
    std::cout << "[ paths    ] " << paths_here() << '\n';
    RecordProperty("paths", paths_here());
    EXPECT_TRUE(power_path_offered(power_path::library));
    EXPECT_TRUE(power_path_offered(chosen_power_path()));
#if defined(__x86_64__)
    const power_path fastest_first[] = {power_path::avx512, power_path::avx2,
                                        power_path::scalar_fma};
    power_path expected = power_path::library;
    for (const power_path path : fastest_first) {
        if (power_path_offered(path)) {
            expected = path;
            break;
        }
    }
    EXPECT_EQ(chosen_power_path(), expected);
#elif defined(__GLIBC__) && defined(__FP_FAST_FMA)
    EXPECT_EQ(chosen_power_path(), power_path::portable);
#endif
    // And the path taken is the one chosen, with the library's bits: a short
    // march and the edges, few enough for an emulated CPU.
    exponent_set set{"the march -4 to 3.25 by 1e-4, and the edges", march_exponents(1e-4_x), {}};
    const std::vector<double> edges = edge_exponents();
    set.exponents.insert(set.exponents.end(), edges.begin(), edges.end());
    set.powers = library_powers(set.exponents);
    const outcome chosen = raise_in_batches(set, [](const double* t, double* out, std::size_t n) {
        raise_density_base(t, out, n);
        return std::size_t{0};
    });
    EXPECT_EQ(chosen.wrong, 0U) << set.name << ": " << chosen.first_wrong;
}

#if defined(__x86_64__)

// The test above run in the emulator on a CPU of an older model: its
// standard output, or "" where it failed or did not run.
std::string paths_on(const std::string& emulator, const std::string& model)
{
    const program_command command({"-cpu", model, NORMAL_AREA_TEST_PROGRAM,
                                   "--gtest_filter=BatchPower.TheFastestPathOfferedIsChosen"},
                                  emulator, "qemu-x86_64");
    int out[2];
    if (pipe(out) != 0) {
        return "";
    }
    const pid_t pid = fork_checked();
    if (pid == 0) {
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);  // its warnings on features it lacks
        close(out[0]);
        close(out[1]);
        close(null);
        command.exec();
    }
    close(out[1]);
    const std::string text = read_to_end(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}

TEST(BatchPower, OnAnOlderCpuTheFastestPathItHasIsChosen)
{
    // This CPU has every instruction the paths use; most do not. qemu-user
    // emulates older models on it (not AVX-512: the native run tests that).
    if (under_emulation || under_address_sanitizer || under_thread_sanitizer) {
        GTEST_SKIP() << "runs the tests natively in the x86-64 emulator";
    }
    std::string emulator;
    for (const char* folder : {"/usr/bin", "/usr/local/bin"}) {
        const std::string path = std::string(folder) + "/qemu-x86_64";
        if (access(path.c_str(), X_OK) == 0) {
            emulator = path;
            break;
        }
    }
    if (emulator.empty()) {
        GTEST_SKIP() << "no qemu-x86_64 (Debian's qemu-user)";
    }
    struct cpu_case {
        const char* model;
        const char* paths;
        const char* what;
    };
    const cpu_case cases[] = {
        {"Nehalem", "offered: library, portable; chosen: library",
         "no FMA: every FMA a call, slower than pow"},
        {"Haswell,-avx2", "offered: library, portable, scalar_fma; chosen: scalar_fma",
         "FMA without AVX2"},
        {"Haswell", "offered: library, portable, scalar_fma, avx2; chosen: avx2",
         "AVX2 and FMA without AVX-512, as most desktops have"},
    };
    for (const auto& c : cases) {
        const std::string out = paths_on(emulator, c.model);
        EXPECT_NE(out.find(std::string("[ paths    ] ") + c.paths + "\n"), std::string::npos)
            << c.model << ", " << c.what << ":\n"
            << (out.empty() ? "the test failed there" : out);
    }
}

#endif

}  // namespace
