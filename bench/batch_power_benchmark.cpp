// The batch power against the C library's pow, on every path this CPU
// offers, over the march's own exponents (from -4 to 3.25 by 1e-6) in
// batches of 128 as the march raises them, and of 4096; then each path's
// speed as a multiple of pow's in the same run (CPU time, medians where
// repeated).
//   ./build/bench/batch_power_benchmark --benchmark_repetitions=5
//   --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "march/batch_power.hpp"
#include "march/density.hpp"

namespace {

using for_tests::power_path_name;
using for_tests::raise_density_base_on;

const std::vector<double>& march_exponents()
{
    static const std::vector<double> exponents = [] {
        std::vector<double> made;
        for (extended x = extended(-4.0); x < extended(3.25); x = x + extended(1e-6)) {
            made.push_back(density_exponent(x));
        }
        return made;
    }();
    return exponents;
}

// Each iteration raises the next 4096 exponents of the march, in batches of
// `batch`.
void raise(benchmark::State& state, power_path path)
{
    const std::vector<double>& exponents = march_exponents();
    const auto batch = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t per_iteration = 4096;
    std::vector<double> powers(per_iteration);
    std::size_t start = 0;
    std::size_t handed = 0;
    for (auto _ : state) {
        if (start + per_iteration > exponents.size()) {
            start = 0;
        }
        for (std::size_t done = 0; done < per_iteration; done += batch) {
            handed += raise_density_base_on(path, exponents.data() + start + done,
                                            powers.data() + done, batch);
        }
        benchmark::DoNotOptimize(powers.data());
        benchmark::ClobberMemory();
        start += per_iteration;
    }
    const double items = static_cast<double>(state.iterations()) * per_iteration;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(per_iteration));
    state.counters["to_pow"] = static_cast<double>(handed) / items;
}

// The console's report, and the CPU time per iteration of each job, for the
// ratios at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                const std::string name = run.run_name.function_name + "/" + run.run_name.args;
                // A median, where there is one, replaces the single runs.
                if (median || medians_.count(name) == 0) {
                    times_[name] = run.GetAdjustedCPUTime();
                }
                if (median) {
                    medians_[name] = true;
                }
            }
        }
    }

    void print_ratios() const
    {
        std::printf("\npow's time over each path's, on the march's exponents:\n");
        for (const char* batch : {"128", "4096"}) {
            const auto library = times_.find(std::string("library/") + batch);
            if (library == times_.end()) {
                continue;
            }
            std::printf("  batches of %s:", batch);
            for (const auto& [name, time] : times_) {
                if (name.ends_with(std::string("/") + batch) && !name.starts_with("library/")) {
                    std::printf("  %s %.2f", name.substr(0, name.find('/')).c_str(),
                                library->second / time);
                }
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    for (const power_path path : {power_path::library, power_path::portable, power_path::scalar_fma,
                                  power_path::avx2, power_path::avx512}) {
        if (power_path_offered(path)) {
            benchmark::RegisterBenchmark(power_path_name(path), raise, path)->Arg(128)->Arg(4096);
        }
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
