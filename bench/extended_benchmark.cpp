// The software extended type against the x87's long double: the latency of a
// chain of dependent operations, and the throughput of independent ones.
//   ./build/bench/extended_benchmark --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "number/soft_extended.hpp"

namespace {

using soft::extended;

// Operands that keep a chain in the normal range for ever: x + a - a, x * a * b with a * b near
// 1, x / a / b likewise.
template <typename T>
struct operands {
    T start = T(1.0000000001);
    T a = T(1.0000001);
    T b = T(0.99999990000001);
};

// The second step undoes the first: add then subtract, multiply by a then by b.
template <typename T>
T add_step(T x, T a, int step)
{
    return step == 0 ? x + a : x - a;
}
template <typename T>
T multiply_step(T x, T factor, int /*step*/)
{
    return x * factor;
}
template <typename T>
T divide_step(T x, T divisor, int /*step*/)
{
    return x / divisor;
}

template <typename T, T (*op)(T, T, int)>
void latency(benchmark::State& state)
{
    const operands<T> o;
    T x = o.start;
    T a = o.a;
    T b = o.b;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    // x stays in registers: only the chain is timed, no store and reload of it.
    for (auto _ : state) {
        x = op(op(x, a, 0), b, 1);
    }
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(2 * state.iterations());  // the time per item is one's latency
}

// Eight independent chains: the operations overlap as far as the CPU allows.
template <typename T, T (*op)(T, T, int)>
void throughput(benchmark::State& state)
{
    const operands<T> o;
    std::array<T, 8> x{};
    x.fill(o.start);
    T a = o.a;
    T b = o.b;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    for (auto _ : state) {
        for (T& v : x) {
            v = op(op(v, a, 0), b, 1);
        }
    }
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(16 * state.iterations());
}

BENCHMARK(latency<extended, add_step<extended>>)->Name("add_latency/soft");
BENCHMARK(latency<long double, add_step<long double>>)->Name("add_latency/native");
BENCHMARK(latency<extended, multiply_step<extended>>)->Name("mul_latency/soft");
BENCHMARK(latency<long double, multiply_step<long double>>)->Name("mul_latency/native");
BENCHMARK(latency<extended, divide_step<extended>>)->Name("div_latency/soft");
BENCHMARK(latency<long double, divide_step<long double>>)->Name("div_latency/native");
BENCHMARK(throughput<extended, add_step<extended>>)->Name("add_throughput/soft");
BENCHMARK(throughput<long double, add_step<long double>>)->Name("add_throughput/native");
BENCHMARK(throughput<extended, multiply_step<extended>>)->Name("mul_throughput/soft");
BENCHMARK(throughput<long double, multiply_step<long double>>)->Name("mul_throughput/native");
BENCHMARK(throughput<extended, divide_step<extended>>)->Name("div_throughput/soft");
BENCHMARK(throughput<long double, divide_step<long double>>)->Name("div_throughput/native");

}  // namespace

BENCHMARK_MAIN();
