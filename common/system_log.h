// The system log, as both programs write it: one line at a time, never
// waiting long for a log daemon that is slow or gone.
#ifndef MAILBOX_SYSTEM_LOG_H
#define MAILBOX_SYSTEM_LOG_H

#include <cstddef>

/// Bytes of a line of the system log, its end included: the programs form
/// their lines within it.
constexpr std::size_t log_line_size = 1024;

/// Priorities of the system log.
enum class log_priority { error, notice };

/// Milliseconds a line may wait for the system log to take it.
constexpr int log_hand_over_milliseconds = 2000;

/// Hands `line` to the system log under the name `ident`, at `priority`:
/// on POSIX systems a datagram to /dev/log as syslog(3) sends it (LOG_USER,
/// with the process id), on Windows the Application event log.  A log that
/// is not there, or does not take the line within
/// log_hand_over_milliseconds, loses the line: false then, and the caller's
/// run goes on as it would have.  Safe to call from any thread.
bool write_system_log(log_priority priority, const char* ident, const char* line);

#endif
