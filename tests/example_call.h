// The decoded call of the examples, for tests and benchmarks.
#ifndef TABRIK_EXAMPLE_CALL_H
#define TABRIK_EXAMPLE_CALL_H

#include <cstring>

#include "call_record.h"
#include "call_record_builder.h"

// The call of 7 May 1997 to Nachbarbox in Musterstadt: the record builder's
// defaults, decoded.
inline decoded_call nachbarbox()
{
    const std::string bytes = make_call_record(call_fields{});
    call_record record;
    std::memcpy(record, bytes.data(), sizeof record);
    decoded_call call{};
    decode_call_record(record, call);
    return call;
}

#endif
