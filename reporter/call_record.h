// The call record of a call log: framing, the numeric and text rules, decoding.
#ifndef TABRIK_CALL_RECORD_H
#define TABRIK_CALL_RECORD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr std::size_t call_record_size = 189;

/// One call record exactly as it stands in the call log.
using call_record = unsigned char[call_record_size];

/// The values of one call record.  Texts are zero-terminated and hold no zero byte.
struct decoded_call {
    std::int32_t line, day, month, year, hour, minute;
    char system[32];
    char location[42];
    std::int32_t zone, net, node, point;
    std::int32_t received, sent, baud, duration;
    std::int32_t direction;
};

/// What one read of a call log gave.
enum class read_result { record, exhausted, failed };

/// Reads the next 189 bytes of `log` into `record`.  A trailing partial record
/// counts as the end of the records; an error of the stream gives `failed`.
read_result read_call_record(std::FILE* log, call_record& record);

/// The `direction` of a record (1 incoming, 2 outgoing), read without decoding the rest.
std::int32_t record_direction(const call_record& record);

/// Decodes every field of a record.  Cannot fail: malformed numbers convert by the numeric rule.
void decode_call_record(const call_record& record, decoded_call& call);

/// The numeric rule on `width` bytes: blanks, one sign, digits, wrapping modulo 2^32.
std::int32_t numeric_field(const unsigned char* field, std::size_t width);

/// The text rule: the bytes of the field up to its first zero byte, zero-terminated
/// into `text`, which holds at least `width` + 1 bytes.
void text_field(const unsigned char* field, std::size_t width, char* text);

#endif
