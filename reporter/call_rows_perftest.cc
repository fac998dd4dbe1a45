// How fast one call row pair is formatted and written, in both forms.
#include <benchmark/benchmark.h>

#include <cstring>

#include "call_rows.h"
#include "example_call.h"

namespace {

void write_call_row_pair_to_null(benchmark::State& state)
{
    report_pair pair;
    if (!create_report_file(pair.plain, "/dev/null") || !create_report_file(pair.coloured, "/dev/null")) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    decoded_call call = nachbarbox();
    for (auto _ : state) {
        write_call_row_pair(call, pair);
        ++call.received;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(write_call_row_pair_to_null);

void format_remote_party_address(benchmark::State& state)
{
    decoded_call call = nachbarbox();
    char text[remote_party_size];
    for (auto _ : state) {
        format_remote_party(call, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(format_remote_party_address);

}  // namespace

BENCHMARK_MAIN();
