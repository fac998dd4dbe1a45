// The operating system under envdate: rewriting the batch file and the local date.
#ifndef ENVDATE_PLATFORM_H
#define ENVDATE_PLATFORM_H

#include <cstddef>

/// Writes `length` bytes at the start of the regular file `name` (created
/// when there is none, mode 0666 less the umask), cuts it to that length and
/// syncs it.  The file is never emptied on the way, so a reader finds the old
/// text or the new.  A symlink, FIFO or other non-regular file is refused
/// without waiting and left as it is.  False when it cannot be opened,
/// written, cut, synced or closed.
bool rewrite_file(const char* name, const char* text, std::size_t length);

/// Reads the local calendar date of the system's time zone, whatever TZ says:
/// day 1-31, month 1-12, full year.  False when the clock cannot be read.
bool read_local_calendar_date(int& day, int& month, int& full_year);

#endif
