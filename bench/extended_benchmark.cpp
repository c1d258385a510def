// The software extended type against the x87's long double: the latency of a
// chain of dependent operations, and the throughput of independent ones. And
// the program's decimal conversions against glibc's, which read and write the
// x87 format (on x86-64 alone): a short number and one of 500,000 digits read,
// a value printed to 21 digits, to its shortest form, and the result line.
//   ./build/bench/extended_benchmark --benchmark_repetitions=5
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "number/read_extended.hpp"
#include "number/result_text.hpp"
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

// A number the reader keeps 12,000 digits of and rounds by its sticky digit, as long as the
// fuzzers' longest input; and one as typed in the dialogue.
const std::string long_number = "0." + std::string(499'990, '3') + "1e-100";
const std::string short_number = "1.96";

void read_exact(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        std::istringstream in(text);
        ::extended value(0.0);
        read_extended(in, value);
        benchmark::DoNotOptimize(value);
    }
}

void read_glibc(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        // The stream too, so that both sides pay for it.
        std::istringstream in(text);
        benchmark::DoNotOptimize(std::strtold(in.str().c_str(), nullptr));
    }
}

BENCHMARK_CAPTURE(read_exact, long, long_number)->Name("read_500000_digits/exact");
BENCHMARK_CAPTURE(read_glibc, long, long_number)->Name("read_500000_digits/strtold");
BENCHMARK_CAPTURE(read_exact, short, short_number)->Name("read_1.96/exact");
BENCHMARK_CAPTURE(read_glibc, short, short_number)->Name("read_1.96/strtold");

// About the sum of 1.96 -1.96 0.01, and a value far out in the range: doubles, so that both
// number types hold them exactly.
constexpr std::array<double, 2> printed_values = {0.950580974, 1e-300};

void print_exact(benchmark::State& state)
{
    for (auto _ : state) {
        for (const double x : printed_values) {
            benchmark::DoNotOptimize(extended_text(::extended(x), most_digits));
        }
    }
}

void print_glibc(benchmark::State& state)
{
    for (auto _ : state) {
        for (const double x : printed_values) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*Lg", most_digits, static_cast<long double>(x));
            benchmark::DoNotOptimize(text);
        }
    }
}

void print_shortest(benchmark::State& state)
{
    for (auto _ : state) {
        for (const double x : printed_values) {
            benchmark::DoNotOptimize(shortest_text(::extended(x)));
        }
    }
}

void result_line_exact(benchmark::State& state)
{
    for (auto _ : state) {
        for (const double x : printed_values) {
            benchmark::DoNotOptimize(result_text(::extended(x), 0));
        }
    }
}

void result_line_stream(benchmark::State& state)
{
    for (auto _ : state) {
        for (const double x : printed_values) {
            std::ostringstream out;
            out << x;
            benchmark::DoNotOptimize(out.str());
        }
    }
}

BENCHMARK(print_exact)->Name("print_21_digits/exact");
BENCHMARK(print_glibc)->Name("print_21_digits/snprintf");
BENCHMARK(print_shortest)->Name("print_shortest/exact");
BENCHMARK(result_line_exact)->Name("result_line/exact");
BENCHMARK(result_line_stream)->Name("result_line/stream");

}  // namespace

BENCHMARK_MAIN();
