// Replacing envdate's batch file as a whole, so that a reader never finds a
// mix of two dates.
#ifndef ENVDATE_REPLACE_FILE_H
#define ENVDATE_REPLACE_FILE_H

#include <cstddef>

/// What failed in replacing the batch file: the step, in the words of
/// messages.h, and the system's errno.  A default value means nothing failed.
struct batch_failure {
    const char* step = nullptr;
    int error = 0;

    explicit operator bool() const { return step != nullptr; }
};

/// Replaces the file `name` in the current directory (a name without a
/// directory part) as a whole by a new one of `length` bytes: they
/// go to a new file beside it, synced to disk, which is then renamed over
/// `name`.  The new file takes the permission bits of a regular file it
/// replaces (and, run as root, its owner and group), else mode 0666 less the
/// umask.  A reader finds the old file or the new one, each whole.  What
/// stands at `name` is replaced, never followed or opened; a directory there
/// cannot be.  False when the new file cannot be created, written, synced,
/// closed or renamed, or the directory cannot be synced; the new file is then
/// removed, unless the rename was made.  What failed, if anything.
batch_failure replace_file(const char* name, const char* text, std::size_t length);

#endif
