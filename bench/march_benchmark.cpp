// The fast march against the literal one, side by side in one run.
//   ./build/bench/march_benchmark
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>

#include "dialogue.hpp"
#include "integration.hpp"
#include "literal_march.hpp"

namespace {

void fast(benchmark::State& state, long double lower, long double upper, long double step)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(trapezoidal_rule(lower, upper, step));
    }
}

void literal(benchmark::State& state, long double lower, long double upper, long double step)
{
    for (auto _ : state) {
        std::uint64_t trapezoids = 0;
        benchmark::DoNotOptimize(literal_march(lower, upper, step, trapezoids));
    }
}

// The whole dialogue in memory, as the executable runs it.
void dialogue(benchmark::State& state, const char* input)
{
    for (auto _ : state) {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream notes;
        run_dialogue(in, out, notes);
        benchmark::DoNotOptimize(out.str());
    }
}

}  // namespace

BENCHMARK_CAPTURE(dialogue, default_job, "");
BENCHMARK_CAPTURE(fast, default_values, starting_lower, starting_upper, starting_step);
BENCHMARK_CAPTURE(literal, default_values, starting_lower, starting_upper, starting_step);
BENCHMARK_CAPTURE(dialogue, step_1e_6, "3.25 -4 1e-6\n\n")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fast, step_1e_6, -4.0L, 3.25L, 1e-6L)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(literal, step_1e_6, -4.0L, 3.25L, 1e-6L)->Unit(benchmark::kMillisecond);
// 10^15 trapezoids for the literal march: only the fast one is run.
BENCHMARK_CAPTURE(dialogue, lower_minus_1e12, "1.96 -1e12 0.001\n\n")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fast, tails_1e4000, -1e4000L, 1e4000L, 1e3990L)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
