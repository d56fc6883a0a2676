// Entry point of morva_bench: the benchmarks themselves live in the other
// files of this folder and register themselves with BENCHMARK().
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
