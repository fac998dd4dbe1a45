// How fast one call row pair is formatted and written, in both forms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <vector>

#include "call_rows.h"
#include "example_call.h"
#include "varied_records.h"

namespace {

// Both files of `pair` writing to /dev/null; false, the benchmark skipped, if they cannot.
bool open_null_pair(benchmark::State& state, report_pair& pair)
{
    unique_fd plain(open("/dev/null", O_WRONLY));
    unique_fd coloured(open("/dev/null", O_WRONLY));
    if (!plain.valid() || !coloured.valid()) {
        state.SkipWithError("cannot open /dev/null");
        return false;
    }
    // Both allocations return something that tests true on failure, so the first failure ends the
    // setup before a file is attached.
    if (allocate_report_file(pair.plain, "/dev/null") || allocate_report_file(pair.coloured, "/dev/null")) {
        state.SkipWithError("no memory for the buffers");
        return false;
    }
    attach_report_file(pair.plain, std::move(plain), "/dev/null");
    attach_report_file(pair.coloured, std::move(coloured), "/dev/null");
    return true;
}

void write_call_row_pair_to_null(benchmark::State& state)
{
    report_pair pair;
    // The benchmark has already been marked as skipped with its reason, so it only has to leave
    // before the timed loop.
    if (!open_null_pair(state, pair))
        return;
    decoded_call call = nachbarbox();
    for (auto _ : state) {
        write_call_row_pair(call, pair);
        // The changing count keeps the rows from being the same on each pass. It stays within its
        // ten-character column, so the call keeps to the one-block way of writing.
        ++call.received;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(write_call_row_pair_to_null);

void write_varied_call_row_pairs_to_null(benchmark::State& state)
{
    report_pair pair;
    if (!open_null_pair(state, pair))
        return;
    // Decoding is done ahead, so that the loop below times the writing alone.
    std::vector<decoded_call> calls;
    for (const std::string& record : varied_records(4096)) {
        // Value-initialized because write_call_row_pair reads the text arrays whole, including the
        // bytes behind a text's end, which need to have values.
        decoded_call call{};
        decode_call_record(call_record_bytes(reinterpret_cast<const unsigned char*>(record.data()), call_record_size),
                           call);
        calls.push_back(call);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        write_call_row_pair(calls[i], pair);
        i = (i + 1) % calls.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(write_varied_call_row_pairs_to_null);

// Times the text alone, without padding it to its column or writing a row; the call has a zone, so
// it is the address form.
void format_remote_party_address(benchmark::State& state)
{
    decoded_call call = nachbarbox();
    char text[remote_party_size];
    for (auto _ : state) {
        format_remote_party(call, text);
        // Nothing else reads the buffer, so without this the formatting could be optimized away.
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(format_remote_party_address);

}  // namespace

BENCHMARK_MAIN();
