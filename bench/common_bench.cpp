// Number parsing speed: every NC word and definition-file value goes through it.
#include <benchmark/benchmark.h>

#include "common/numbers.h"

static void BM_ParseDouble(benchmark::State& state) {
  const char* words[] = {"123.456", "-0.5", "10000", "3.14159e2", ".25"};
  size_t k = 0;
  for (auto _ : state) {
    double v;
    ParseDouble(words[k++ % 5], &v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ParseDouble);
