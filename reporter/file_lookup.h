// Opening by name the files and directories that tabrik reads or writes in,
// when others may have put links, hard links or other files there: the
// owner rule for links, the walk one component at a time, and the look-up
// of a call log in another letter case.
#ifndef TABRIK_FILE_LOOKUP_H
#define TABRIK_FILE_LOOKUP_H

#include <cstdint>

#include "failure.h"
#include "files.h"

/// Opens `name` in `dir` for reading as bytes without waiting on it (a FIFO
/// neither blocks nor counts) and gives its size at that moment; failures
/// name its path there.  Only a regular file opens; anything else fails with
/// not_regular_file.  A symbolic link at the end of the name, or of a link's
/// target, or on the way to it, is followed only when root or the running
/// user owns it; another's fails with foreign_link, whatever it points to.  A
/// file that someone besides root and the running user who may write the
/// directory it stands in could not read fails with foreign_file, whatever
/// its number of names.
failure open_regular_file_in(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size);

/// open_regular_file_in for `name`, a name in `dir` without a directory
/// part; when no file of that exact name exists, the regular file in `dir`
/// whose name differs only in letter case (the byte-wise smallest of
/// several).  A directory that may be searched but not listed holds no such
/// file; any other failure to list it, or a listing cut short by an error,
/// fails.
failure open_ignoring_case(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size);

/// Opens the log directory `path` (step find_directory) as `dir`, one
/// component at a time, following a symbolic link on the way only when root
/// or the running user owns it (else foreign_link).  Fails when it does not
/// exist or is not a directory.
failure open_log_directory(const char* path, directory& dir);

/// Opens the report directory `path` (step open_directory) as `dir`, walked
/// as open_log_directory walks, for reading and syncing.
failure open_directory(const char* path, directory& dir);

#endif
