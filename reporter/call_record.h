// The call record of a call log: framing, the numeric and text rules, decoding.
#ifndef TABRIK_CALL_RECORD_H
#define TABRIK_CALL_RECORD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "failure.h"
#include "files.h"

constexpr std::size_t call_record_size = 189;

/// One call record exactly as it stands in the call log.
using call_record = unsigned char[call_record_size];

/// The bytes of one call record, wherever they stand.
using call_record_bytes = std::span<const unsigned char, call_record_size>;

/// The values of one call record.  Texts are zero-terminated and hold no zero byte.
struct decoded_call {
    std::int32_t line, day, month, year, hour, minute;
    char system[32];
    char location[42];
    std::int32_t zone, net, node, point;
    std::int32_t received, sent, baud, duration;
    std::int32_t direction;
};

/// Bytes of a call log's buffer at most: 128 KiB, as a report file's, so
/// that a run's memory is a few such buffers whatever the size of its logs.
constexpr std::size_t log_buffer_bound = 1 << 17;

/// Records a call log reads with one system call: the whole records its buffer holds.
constexpr std::size_t log_buffer_records = log_buffer_bound / call_record_size;
static_assert(log_buffer_records == 693, "the benchmark figures of bench/README.md are for blocks of 693 records");

// The bound comes from the build alone (CMakeLists.txt), which the man page
// takes it from too.
#ifndef TABRIK_CALL_LOG_BOUND
#error "TABRIK_CALL_LOG_BOUND is set by the build (CMakeLists.txt)"
#endif
/// Bytes of the largest call log a run reads: far beyond any mailbox's (a
/// year of a busy ten-line box is some 20 MB), far below what a file of
/// holes, or a log that never ends, would hold a run and its lock up with.
constexpr std::uint64_t call_log_bound = TABRIK_CALL_LOG_BOUND;

/// A call log open for reading: its records are read in blocks into a buffer
/// of whole records, up to the size the file had when it was opened, so that
/// a log that grows while it is read still gives one consistent report.
struct call_log {
    unique_fd fd;
    char name[failure_file_size] = {};  // its path, for a failure
    std::uint64_t unread = 0;  // bytes of that size not yet read
    std::size_t filled = 0;    // bytes in the buffer
    std::size_t next = 0;      // offset of the next record in the buffer
    std::unique_ptr<unsigned char[]> buffer;  // log_buffer_records records
};

/// Gives the log its buffer unless it has one; fails (step allocate, ENOMEM)
/// when there is no memory for it.  `name` is the log it is for.
failure allocate_call_log(call_log& log, const char* name);

/// Makes the open file `fd`, whose path is `name`, of `size` bytes the log's, to be
/// read from its start; the log must be closed and have its buffer.
void attach_call_log(call_log& log, unique_fd fd, const char* name, std::uint64_t size);

/// Closes the log; the failure of the close.
failure close_call_log(call_log& log);

/// The next 189 bytes of `log`, valid until the next read; none once the
/// records are exhausted.  A trailing partial record counts as the end of the
/// records; an error of the file ends them too, and sets `failed`, and so does
/// a file that ends before the size it had when it was opened (log_shrank).
std::optional<call_record_bytes> read_call_record(call_log& log, failure& failed);

/// The `direction` of a record (1 incoming, 2 outgoing), read without decoding the rest.
std::int32_t record_direction(call_record_bytes record);

/// Decodes every field of a record.  Cannot fail: malformed numbers convert by the numeric rule.
void decode_call_record(call_record_bytes record, decoded_call& call);

/// The numeric rule on `width` bytes: blanks, one sign, digits, wrapping modulo 2^32.
std::int32_t numeric_field(const unsigned char* field, std::size_t width);

/// The text rule: the bytes of the field up to its first zero byte.  The
/// field is copied whole into `text`, which holds at least `width` + 1
/// bytes, and closed with a zero byte, so that the text ends at the field's
/// first zero byte, or at its end.
void text_field(const unsigned char* field, std::size_t width, char* text);

#endif
