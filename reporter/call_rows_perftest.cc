// How fast one call row pair is formatted and written, in both forms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "call_rows.h"
#include "example_call.h"

namespace {

void write_call_row_pair_to_null(benchmark::State& state)
{
    report_pair pair;
    unique_fd plain(open("/dev/null", O_WRONLY));
    unique_fd coloured(open("/dev/null", O_WRONLY));
    if (!plain.valid() || !coloured.valid()) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    if (allocate_report_file(pair.plain, "/dev/null") || allocate_report_file(pair.coloured, "/dev/null")) {
        state.SkipWithError("no memory for the buffers");
        return;
    }
    attach_report_file(pair.plain, std::move(plain), "/dev/null");
    attach_report_file(pair.coloured, std::move(coloured), "/dev/null");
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
