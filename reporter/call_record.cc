// Implementation details: the numbers of a call log are nearly always
// blanks, then digits to the end of their field, so a field is read first in
// words of up to eight bytes, cut so that the last one ends at the field's
// end (the first holds what is left over from the eights), and taken from the
// first word on.  A word of blanks before the first digit costs one
// comparison; a word with digits is tested whole (blanks only as one run
// from its first byte, and only before the first digit, then digits only)
// and turned into its value four or eight digits at a time.  Any other field
// (a sign, another kind of blank, a blank after a digit, any other byte) is
// read again byte by byte by the numeric rule, which gives the same value
// for the fields the words take; both wrap modulo 2^32.
#include "call_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "byte_words.h"
#include "decimal_digits.h"

namespace {

// Offset and width of each interpreted field.
struct field { std::size_t offset, width; };

constexpr field line_field{0, 3};
constexpr field day_field{3, 2};
constexpr field month_field{5, 2};
constexpr field year_field{7, 4};
constexpr field hour_field{11, 2};
constexpr field minute_field{13, 2};
constexpr field system_field{17, 31};
constexpr field location_field{48, 41};
constexpr field zone_field{89, 5};
constexpr field net_field{94, 5};
constexpr field node_field{99, 5};
constexpr field point_field{104, 5};
constexpr field received_field{109, 18};
constexpr field sent_field{127, 18};
constexpr field baud_field{145, 18};
constexpr field duration_field{163, 8};
constexpr field direction_field{179, 8};

static_assert(sizeof(decoded_call::system) == system_field.width + 1);
static_assert(sizeof(decoded_call::location) == location_field.width + 1);
static_assert(direction_field.offset + direction_field.width + 2 == call_record_size);

bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The numeric rule, byte by byte.
inline std::int32_t convert_number(const unsigned char* field, std::size_t width)
{
    const unsigned char* end = field + width;
    const unsigned char* p = field;
    while (p < end && is_blank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Unsigned arithmetic wraps modulo 2^32 as the log writer's 32-bit conversion did.
    std::uint32_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    if (negative)
        value = 0U - value;
    return static_cast<std::int32_t>(value);
}

// The numeric rule for the number a call log usually holds: blanks, then
// digits to the end of the field, read in words of eight bytes aligned on
// its end, so that the blanks before a number of eight digits or fewer are a
// comparison or two.  False for any other field, which the rule then reads
// byte by byte.
template <std::size_t width, std::size_t at = 0>
inline bool convert_digits_to_the_end(const unsigned char* field, std::uint64_t& value, bool& begun)
{
    if constexpr (at >= width) {
        return true;
    } else {
        // The first piece is what is left over from the eights.
        constexpr std::size_t n = (width - at) % 8 == 0 ? 8 : (width - at) % 8;
        constexpr std::uint64_t valid = byte_highs & low_bytes(n);
        constexpr std::uint64_t all_blanks = ' ' * byte_ones & low_bytes(n);
        std::uint64_t word = load_bytes<n>(field + at);
        if (begun || word != all_blanks) {
            std::uint64_t blanks = whole_bytes(zero_bytes(word ^ all_blanks) & valid);
            // Blanks only as a run from the field's first byte, then digits
            // only: with the blanks as zeros, and zeros above the piece,
            // every byte a digit.
            if (begun ? blanks != 0 : (blanks & (blanks + 1)) != 0)
                return false;
            std::uint64_t digits_only = word | (blanks & (0x10 * byte_ones)) | ('0' * byte_ones & ~low_bytes(n));
            if (!all_digits(digits_only))
                return false;
            begun = true;
            // The digits at the top of four or eight, zeros below.
            std::uint32_t piece;
            if constexpr (n <= 4)
                piece = four_digit_value(static_cast<std::uint32_t>(digits_only << (8 * (4 - n)) |
                                                                    ('0' * byte_ones & low_bytes(4 - n))));
            else
                piece = eight_digit_value(digits_only << (8 * (8 - n)) | ('0' * byte_ones & low_bytes(8 - n)));
            // Wraps modulo 2^64, and so modulo 2^32 as the rule does.
            value = value * static_cast<std::uint64_t>(power_of_ten(n)) + piece;
        }
        return convert_digits_to_the_end<width, at + n>(field, value, begun);
    }
}

template <const field& f>
std::int32_t number(call_record_bytes record)
{
    const unsigned char* bytes = record.data() + f.offset;
    std::uint64_t value = 0;
    bool begun = false;
    if (convert_digits_to_the_end<f.width>(bytes, value, begun))
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return convert_number(bytes, f.width);
}

}  // namespace

failure allocate_call_log(call_log& log, const char* name)
{
    if (!log.buffer)
        log.buffer.reset(new (std::nothrow) unsigned char[log_buffer_records * call_record_size]);
    if (!log.buffer)
        return system_failure(failure_step::allocate, name, ENOMEM);
    return {};
}

void attach_call_log(call_log& log, unique_fd fd, const char* name, std::uint64_t size)
{
    log.fd = std::move(fd);
    (void)std::snprintf(log.name, sizeof log.name, "%s", name);  // a longer path is cut, never overrun
    log.unread = size;
    log.filled = 0;
    log.next = 0;
}

failure close_call_log(call_log& log)
{
    return close_file(log.fd, log.name, failure_step::close_input);
}

std::optional<call_record_bytes> read_call_record(call_log& log, failure& failed)
{
    if (log.filled - log.next < call_record_size) {
        // A partial record is carried to the front, to be completed by the next block.
        std::size_t rest = log.filled - log.next;
        std::memmove(log.buffer.get(), log.buffer.get() + log.next, rest);
        log.filled = rest;
        log.next = 0;
        constexpr std::size_t capacity = log_buffer_records * call_record_size;
        while (log.filled < call_record_size && log.unread != 0) {
            std::size_t room = capacity - log.filled;
            if (room > log.unread)
                room = static_cast<std::size_t>(log.unread);
            std::size_t got;
            if ((failed = read_some(log.fd.get(), log.name, log.buffer.get() + log.filled, room, got)))
                return std::nullopt;
            // Cut short since it was opened (a rotation at the wrong moment):
            // what was read may belong to another log.
            if (got == 0) {
                failed = own_failure(failure_step::read, log.name, failure_cause::log_shrank);
                return std::nullopt;
            }
            log.filled += got;
            log.unread -= got;
            // Grown past the bound meanwhile, or holed: what is left may never end.
            std::uint64_t now;
            if ((failed = check_call_log_extent(log.fd.get(), log.name, call_log_bound, failure_step::read, now)))
                return std::nullopt;
        }
        if (log.filled < call_record_size)
            return std::nullopt;
    }
    call_record_bytes record(log.buffer.get() + log.next, call_record_size);
    log.next += call_record_size;
    return record;
}

std::int32_t numeric_field(const unsigned char* field, std::size_t width)
{
    return convert_number(field, width);
}

void text_field(const unsigned char* field, std::size_t width, char* text)
{
    // The whole field, a copy of a constant size where decoding calls it:
    // the text ends at its first zero byte wherever that stands.
    std::memcpy(text, field, width);
    text[width] = '\0';
}

std::int32_t record_direction(call_record_bytes record)
{
    return number<direction_field>(record);
}

void decode_call_record(call_record_bytes record, decoded_call& call)
{
    call.line = number<line_field>(record);
    call.day = number<day_field>(record);
    call.month = number<month_field>(record);
    call.year = number<year_field>(record);
    call.hour = number<hour_field>(record);
    call.minute = number<minute_field>(record);
    text_field(record.data() + system_field.offset, system_field.width, call.system);
    text_field(record.data() + location_field.offset, location_field.width, call.location);
    call.zone = number<zone_field>(record);
    call.net = number<net_field>(record);
    call.node = number<node_field>(record);
    call.point = number<point_field>(record);
    call.received = number<received_field>(record);
    call.sent = number<sent_field>(record);
    call.baud = number<baud_field>(record);
    call.duration = number<duration_field>(record);
    call.direction = number<direction_field>(record);
}
