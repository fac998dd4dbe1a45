// How fast a call record is decoded, and its direction read on its own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "call_record.h"
#include "varied_records.h"

namespace {

void fill_record(call_record& record)
{
    // One byte short or long would shift the fields behind it, so the size is checked at compile
    // time; the subtracted one is the literal's own terminating zero, which is no part of a
    // record.
    const char fields[] =
        "  1070519972341  Nachbarbox\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
        "Musterstadt\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
        "    2  240    5    0             48213              1022             28800     312"
        "               2\r\n";
    static_assert(sizeof fields - 1 == call_record_size);
    std::memcpy(record, fields, call_record_size);
}

// The same bytes are decoded on each pass, so branch prediction can settle on them;
// decode_varied_records gives the figure without that help.
void decode_a_record(benchmark::State& state)
{
    call_record record;
    fill_record(record);
    decoded_call call;
    for (auto _ : state) {
        decode_call_record(record, call);
        benchmark::DoNotOptimize(call);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decode_a_record);

void decode_varied_records(benchmark::State& state)
{
    // Built before the timed loop, so that making the records costs nothing in the result.
    const std::vector<std::string> records = varied_records(4096);
    decoded_call call;
    std::size_t i = 0;
    for (auto _ : state) {
        decode_call_record(call_record_bytes(reinterpret_cast<const unsigned char*>(records[i].data()),
                                             call_record_size),
                           call);
        benchmark::DoNotOptimize(call);
        // Wraps from 4095 back to 0 when 4096 records are there, so the loop can run longer than
        // the list.
        i = (i + 1) % records.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decode_varied_records);

void direction_of_a_record(benchmark::State& state)
{
    call_record record;
    fill_record(record);
    for (auto _ : state)
        benchmark::DoNotOptimize(record_direction(record));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(direction_of_a_record);

}  // namespace

BENCHMARK_MAIN();
