// Call records as a mailbox's log holds them, varied from call to call as
// real ones are, for the benchmarks: one record over and over would let
// the branch predictor learn its every digit count.
#ifndef TABRIK_VARIED_RECORDS_H
#define TABRIK_VARIED_RECORDS_H

#include <random>
#include <string>
#include <vector>

#include "call_record_builder.h"

inline std::vector<std::string> varied_records(std::size_t count)
{
    struct party { const char* name; const char* place; long zone, net, node, point; };
    static const party parties[] = {
        {"Nachbarbox", "Musterstadt", 2, 240, 5, 0}, {"Hafenkneipe BBS", "Hamburg-Altona", 2, 240, 1011, 0},
        {"Der Bergfried", "Wasserburg am Inn", 2, 2490, 3007, 0}, {"Point Klaus", "Rosenheim", 2, 2490, 3007, 12},
        {"Hans Meier", "Dorfen", 0, 14400, 0, 0}, {"Erika Mustermann", "Landshut", 0, 2400, 0, 0},
        {"Sysop", "", 0, 0, 0, 0}};
    static const long bauds[] = {2400, 9600, 14400, 19200, 28800, 33600};
    std::mt19937 engine(1997);
    auto below = [&](long n) { return static_cast<long>(engine() % static_cast<unsigned long>(n)); };
    std::vector<std::string> records;
    for (std::size_t i = 0; i < count; ++i) {
        const party& p = parties[below(std::size(parties))];
        call_fields f;
        f.line = 1 + below(3);
        f.day = 1 + below(28);
        f.month = 1 + below(12);
        f.year = 2026;
        f.hour = below(24);
        f.minute = below(60);
        f.system = p.name;
        f.location = p.place;
        f.zone = p.zone;
        f.net = p.net;
        f.node = p.node;
        f.point = p.point;
        f.received = below(2000000);
        f.sent = below(2000000);
        f.baud = bauds[below(std::size(bauds))];
        f.duration = 10 + below(4990);
        f.direction = 1 + static_cast<long>(i % 2);
        records.push_back(make_call_record(f));
    }
    return records;
}

#endif
