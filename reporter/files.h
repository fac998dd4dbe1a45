// Files as tabrik uses them, each held by a unique_fd (unique_fd.h): the
// directories of a run, reading and writing, and the steps that create,
// remove, rename, check and sync the report files.  Opening by name what
// others may have planted is file_lookup.h's; the lock is file_lock.h's.
#ifndef TABRIK_FILES_H
#define TABRIK_FILES_H

#include <cstddef>
#include <cstdint>

#include "failure.h"
#include "unique_fd.h"
#include "write_all.h"

/// Separator that ends each directory of the configuration: '/', or '\' on Windows.
extern const char directory_separator;

/// A directory that the run uses for the whole run: its path as configured
/// (ending in a separator, or empty for the current directory), and, where
/// the system has them, an open descriptor through which every name in it is
/// resolved (none: the current directory), so that a directory put in its
/// place under the same path changes nothing for a run.
struct directory {
    const char* path = nullptr;
    unique_fd fd;
};

/// Reads up to `size` bytes of `name`, open as `fd`, retrying an interrupted
/// call; `got` is 0 at the end of the file.
failure read_some(file_descriptor fd, const char* name, void* buffer, std::size_t size, std::size_t& got);

/// The size of `name`, open as `fd`, a call log; fails (of `step`) with
/// log_too_large when it holds more than `bound` bytes, and where the system
/// tells how much of a file is on disk, with log_sparse when that is far less
/// than its size (holes, which cost their writer nothing).
failure check_call_log_extent(file_descriptor fd, const char* name, std::uint64_t bound, failure_step step,
                              std::uint64_t& size);

/// Writes all `length` bytes to `name`, open as `fd`, looping over short and
/// interrupted writes; a write that makes no progress fails with ENOSPC.
inline failure write_all(file_descriptor fd, const char* name, const char* bytes, std::size_t length)
{
    int error = write_all(fd, bytes, length);
    return error != 0 ? system_failure(failure_step::write, name, error) : failure{};
}

/// Asks the system to start writing `length` bytes from `offset` to disk,
/// without waiting; a hint only, where the system has it.
void start_write_back(file_descriptor fd, std::uint64_t offset, std::uint64_t length);

/// Syncs the data of `name`, open as `fd`, to disk.
failure sync_file(file_descriptor fd, const char* name);

/// Closes `name`, open as `fd`, whatever happens; the failure of the close
/// (`step` says which one: close for a report, close_input for a file read).
inline failure close_file(unique_fd& fd, const char* name, failure_step step)
{
    int error = close_descriptor(fd.release());
    return error != 0 ? system_failure(step, name, error) : failure{};
}

/// Removes whatever stands at `name` in `dir` and creates a new, empty
/// regular file there, exclusively, without following a symlink, mode 0666
/// less the umask.  On Windows no other process can open it while it is open.
failure create_new_file_in(const directory& dir, const char* name, unique_fd& fd);

/// Removes the file `name` in `dir`; the system's errno when it could not, else 0.
int remove_file_in(const directory& dir, const char* name);

/// Renames `from` over `to`, both in `dir`, in one step, replacing it.
failure replace_file_in(const directory& dir, const char* from, const char* to);

/// A second descriptor of `fd`, the open file `name`, that keeps the file's
/// identity while the first is closed.
failure duplicate_file(file_descriptor fd, const char* name, unique_fd& copy);

/// Fails with report_replaced unless `name` in `dir` (not followed, if a
/// symbolic link) is the very file open as `fd`; `step` names what the check
/// is part of (the rename of a report, the lock), as the failure says.
failure check_same_file_in(const directory& dir, const char* name, file_descriptor fd, failure_step step);

/// Syncs `dir`, so that the names renamed in it survive a power cut; a file
/// system that cannot sync a directory is no failure.
failure sync_directory(const directory& dir);

#endif
