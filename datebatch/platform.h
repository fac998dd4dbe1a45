// The operating system under envdate: replacing the batch file and the local date.
#ifndef ENVDATE_PLATFORM_H
#define ENVDATE_PLATFORM_H

#include <cstddef>

/// What failed in replacing the batch file: the step, in the words of
/// messages.h, and the system's errno.  A default value means nothing failed.
struct batch_failure {
    const char* step = nullptr;
    int error = 0;

    explicit operator bool() const { return step != nullptr; }
};

/// Replaces the file `name` as a whole by a new one of `length` bytes: they
/// go to a new file beside it, synced to disk, which is then renamed over
/// `name`.  The new file takes the permission bits of a regular file it
/// replaces (and, run as root, its owner and group), else mode 0666 less the
/// umask.  A reader finds the old file or the new one, each whole.  What
/// stands at `name` is replaced, never followed or opened; a directory there
/// cannot be.  False when the new file cannot be created, written, synced,
/// closed or renamed, or the directory cannot be synced; the new file is then
/// removed, unless the rename was made.  What failed, if anything.
batch_failure replace_file(const char* name, const char* text, std::size_t length);

/// From now on a write beyond the file size limit fails (EFBIG) instead of
/// ending the process.
void ignore_file_size_signal();

/// Reads the local calendar date of the system's time zone, whatever TZ says:
/// day 1-31, month 1-12, full year.  False when the clock cannot be read.
bool read_local_calendar_date(int& day, int& month, int& full_year);

#endif
