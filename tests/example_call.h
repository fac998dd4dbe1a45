// The decoded call of the examples, for tests and benchmarks.
#ifndef TABRIK_EXAMPLE_CALL_H
#define TABRIK_EXAMPLE_CALL_H

#include <cstring>

#include "call_record.h"

// The call of 7 May 1997 to Nachbarbox in Musterstadt.
inline decoded_call nachbarbox()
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
    call.point = 0;
    call.received = 48213;
    call.sent = 1022;
    call.baud = 28800;
    call.duration = 312;
    call.direction = 2;
    return call;
}

#endif
