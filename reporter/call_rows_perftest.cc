// How fast one call row pair is formatted and written, in both forms.
#include <benchmark/benchmark.h>

#include <cstring>

#include "call_rows.h"

namespace {

decoded_call example_call()
{
    decoded_call call{};
    call.line = 1;
    call.day = 7;
    call.month = 5;
    call.year = 1997;
    call.hour = 23;
    call.minute = 41;
    std::strcpy(call.system, "Nachbarbox");
    std::strcpy(call.location, "Musterstadt");
    call.zone = 2;
    call.net = 240;
    call.node = 5;
    call.received = 48213;
    call.sent = 1022;
    call.baud = 28800;
    call.duration = 312;
    call.direction = 2;
    return call;
}

void write_call_row_pair_to_null(benchmark::State& state)
{
    report_pair pair;
    if (!create_report_file(pair.plain, "/dev/null") || !create_report_file(pair.coloured, "/dev/null")) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    decoded_call call = example_call();
    for (auto _ : state) {
        write_call_row_pair(call, pair);
        ++call.received;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(write_call_row_pair_to_null);

void format_remote_party_address(benchmark::State& state)
{
    decoded_call call = example_call();
    char text[remote_party_size];
    for (auto _ : state) {
        format_remote_party(call, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(format_remote_party_address);

}  // namespace

BENCHMARK_MAIN();
