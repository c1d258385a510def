// The march as the program runs it beside the literal one, and on 1, 2, 4, ...
// up to every CPU of the affinity mask, side by side in one run.
//   ./build/bench/march_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

#include "front_end/dialogue.hpp"
#include "march/cpus.hpp"
#include "march/integration.hpp"
#include "march/parallel_march.hpp"
#include "support/literal_march.hpp"
#include "support/values.hpp"

namespace {

using for_tests::march_tally;

// As the program runs it: threads where they pay.
void fast(benchmark::State& state, extended lower, extended upper, extended step)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            trapezoidal_rule({.upper = upper, .lower = lower, .step = step}).area);
    }
}

// On a given number of threads; 1 is the march on the calling thread alone.
// Also says which share of the blocks joined the sum in one step.
void on_threads(benchmark::State& state, extended lower, extended upper, extended step)
{
    march_tally tally;
    march_settings settings;
    settings.threads = static_cast<unsigned>(state.range(0));
    settings.plan.hooks.tally = &tally;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            trapezoidal_rule({.upper = upper, .lower = lower, .step = step}, settings).area);
    }
    const auto blocks = static_cast<double>(tally.leaped + tally.added + tally.recomputed);
    if (blocks > 0) {
        state.counters["leaped"] = static_cast<double>(tally.leaped) / blocks;
    }
}

void literal(benchmark::State& state, extended lower, extended upper, extended step)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            literal_march({.upper = upper, .lower = lower, .step = step}).area);
    }
}

// The whole dialogue in memory, as the executable runs it.
void dialogue(benchmark::State& state, const char* input)
{
    for (auto _ : state) {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream notes;
        run_dialogue(in, {.out = out, .notes = notes});
        benchmark::DoNotOptimize(out.str());
    }
}

// The same at a terminal, as the executable runs there: the march watched,
// its progress drawn, its reader looked for.
void dialogue_at_a_terminal(benchmark::State& state, const char* input)
{
    dialogue_console console;
    console.march.draws_progress = true;
    console.march.output_has_gone = [] { return false; };
    for (auto _ : state) {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream notes;
        run_dialogue(in, {.out = out, .notes = notes}, console);
        benchmark::DoNotOptimize(out.str());
    }
}

void register_marches()
{
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("dialogue/default_job", dialogue, "");
    RegisterBenchmark("fast/default_values", fast, starting_lower, starting_upper, starting_step);
    RegisterBenchmark("literal/default_values", literal, starting_lower, starting_upper,
                      starting_step);

    const unsigned cpus = usable_cpus();
    const struct {
        const char* name;
        extended step;
    } long_marches[] = {{"step_1e_6", 1e-6_x}, {"step_1e_7", 1e-7_x}};
    for (const auto& march : long_marches) {
        const std::string name = march.name;
        RegisterBenchmark(("literal/" + name).c_str(), literal, -4.0_x, 3.25_x, march.step)
            ->Unit(benchmark::kMillisecond);
        RegisterBenchmark(("fast/" + name).c_str(), fast, -4.0_x, 3.25_x, march.step)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        auto* shared =
            RegisterBenchmark(("threads/" + name).c_str(), on_threads, -4.0_x, 3.25_x, march.step);
        for (unsigned threads = 1; threads < cpus; threads *= 2) {
            shared->Arg(threads);
        }
        shared->Arg(cpus)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    for (const auto& [name, input] :
         {std::pair{"step_1e_6", "3.25 -4 1e-6\n\n"}, std::pair{"step_1e_7", "3.25 -4 1e-7\n\n"}}) {
        RegisterBenchmark((std::string("dialogue/") + name).c_str(), dialogue, input)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        RegisterBenchmark((std::string("dialogue_at_a_terminal/") + name).c_str(),
                          dialogue_at_a_terminal, input)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // 10^15 trapezoids for the literal march: only the fast one is run.
    RegisterBenchmark("dialogue/lower_minus_1e12", dialogue, "1.96 -1e12 0.001\n\n")
        ->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("fast/tails_1e4000", fast, -1e4000_x, 1e4000_x, 1e3990_x)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    register_marches();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
