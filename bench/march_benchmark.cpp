// The march as the program runs it beside the literal one, and on 1, 2, 4, ...
// up to every CPU of the affinity mask, side by side in one run.
//   ./build/bench/march_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "front_end/dialogue.hpp"
#include "march/cpus.hpp"
#include "march/integration.hpp"
#include "march/parallel_march.hpp"
#include "march/wait_word.hpp"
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

// The first `cpus` CPUs of the mask the benchmark started with, for the
// calling thread, and the mask back afterwards: as `taskset` would run the
// program, for the march's own choice of threads.
struct on_first_cpus {
    cpu_set_t saved;
    explicit on_first_cpus(unsigned cpus)
    {
        sched_getaffinity(0, sizeof saved, &saved);
        cpu_set_t some;
        CPU_ZERO(&some);
        unsigned taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof some, &some);
    }
    ~on_first_cpus() { sched_setaffinity(0, sizeof saved, &saved); }
    on_first_cpus(const on_first_cpus&) = delete;
    on_first_cpus& operator=(const on_first_cpus&) = delete;
};

// As the program runs it, on the first range(0) CPUs.
void on_cpus(benchmark::State& state, extended lower, extended upper, extended step)
{
    const on_first_cpus mask(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            trapezoidal_rule({.upper = upper, .lower = lower, .step = step}).area);
    }
}

// The program itself, `normal_area UPPER LOWER STEP`, on the first range(0)
// CPUs: a new process each time, as a user meets it, with its first thread
// and the first touch of its memory.
void program(benchmark::State& state, const char* upper, const char* lower, const char* step)
{
    const on_first_cpus mask(static_cast<unsigned>(state.range(0)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(NORMAL_AREA_EXECUTABLE), const_cast<char*>(upper),
                    const_cast<char*>(lower), const_cast<char*>(step), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, NORMAL_AREA_EXECUTABLE, &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

// What a worker costs the march: a thread started and joined, and a wake
// through a wait word answered by another thread.
void thread_start_and_join(benchmark::State& state)
{
    for (auto _ : state) {
        std::jthread worker([] {});
    }
}

void wake_round_trip(benchmark::State& state)
{
    wait_word ping;
    wait_word pong;
    std::atomic<bool> stop{false};
    std::jthread echo([&] {
        std::uint32_t seen = 0;
        for (;;) {
            wait_while(ping, seen, std::chrono::microseconds{2000});
            seen = ping.value.load();
            if (stop.load()) {
                return;
            }
            store_and_wake(pong, seen);
        }
    });
    std::uint32_t sent = 0;
    for (auto _ : state) {
        store_and_wake(ping, ++sent);
        wait_while(pong, sent - 1, std::chrono::microseconds{2000});
    }
    stop.store(true);
    store_and_wake(ping, ++sent);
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
    // Short marches, where starting threads may cost more than they save:
    // on one CPU, two, and all of them; by the program itself, with a run
    // that marches not at all for the cost of the process alone, and then
    // in this process.
    const struct {
        const char* name;
        const char* step;
    } short_marches[] = {{"step_1e_4", "1e-4"}, {"step_1e_5", "1e-5"}, {"step_1e_6", "1e-6"}};
    auto on_some_cpus = [cpus](benchmark::internal::Benchmark* b) {
        b->Arg(1);
        if (cpus > 2) {
            b->Arg(2);
        }
        b->Arg(cpus)->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    on_some_cpus(RegisterBenchmark("program/no_march", program, "0", "1", "1"));
    for (const auto& march : short_marches) {
        on_some_cpus(RegisterBenchmark((std::string("program/") + march.name).c_str(), program,
                                       "3.25", "-4", march.step));
    }
    for (const auto& march : short_marches) {
        on_some_cpus(RegisterBenchmark((std::string("cpus/") + march.name).c_str(), on_cpus, -4.0_x,
                                       3.25_x, nearest_extended(march.step)));
    }
    RegisterBenchmark("cost/thread_start_and_join", thread_start_and_join)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    RegisterBenchmark("cost/wake_round_trip", wake_round_trip)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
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
