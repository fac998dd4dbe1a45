// The operating system under tabrik: files, locks, syncs, signals and the local date.
#ifndef TABRIK_PLATFORM_H
#define TABRIK_PLATFORM_H

#include <cstddef>
#include <cstdint>

#include "failure.h"
#include "system_log.h"

/// Separator that ends each directory of the configuration.
#ifdef _WIN32
constexpr char directory_separator = '\\';
#else
constexpr char directory_separator = '/';
#endif

/// An open file: a descriptor of the C library.
using file_descriptor = int;
constexpr file_descriptor no_file = -1;

/// Closes `fd`; the system's errno when that fails, else 0.
int close_descriptor(file_descriptor fd);

/// Owns one descriptor and closes it when it goes out of scope.  A close that
/// matters is made by close_file, which says whether it failed; the
/// destructor only closes what is given up or was only read.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(file_descriptor fd) : fd_(fd) {}
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~unique_fd() { reset(); }

    file_descriptor get() const { return fd_; }
    bool valid() const { return fd_ != no_file; }
    /// Hands the descriptor over; this no longer owns one.
    file_descriptor release()
    {
        file_descriptor fd = fd_;
        fd_ = no_file;
        return fd;
    }
    /// Closes what it owns, whatever the close gives, and owns `fd` instead.
    void reset(file_descriptor fd = no_file)
    {
        if (fd_ != no_file)
            (void)close_descriptor(fd_);  // given up or only read: its close decides nothing
        fd_ = fd;
    }

private:
    file_descriptor fd_ = no_file;
};

/// A directory that the run uses for the whole run: its path as configured
/// (ending in a separator, or empty for the current directory), and, where
/// the system has them, an open descriptor through which every name in it is
/// resolved (none: the current directory), so that a directory put in its
/// place under the same path changes nothing for a run.
struct directory {
    const char* path = nullptr;
    unique_fd fd;
};

/// Opens `name` for reading as bytes without waiting on it (a FIFO neither
/// blocks nor counts) and gives its size at that moment.  Only a regular file
/// opens; anything else fails with not_regular_file.  A symbolic link at the
/// end of the name, or of a link's target, or on the way to it, is followed
/// only when root or the running user owns it; another's fails with
/// foreign_link, whatever it points to.  A file of more than one name that
/// does not belong to the owner of the directory it stands in fails with
/// foreign_hard_link.  A relative `name` is looked up in the current directory.
failure open_regular_file(const char* name, unique_fd& fd, std::uint64_t& size);

/// open_regular_file for `name` in `dir`; failures name its path there.
failure open_regular_file_in(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size);

/// open_regular_file_in; when no file of that exact name exists, the regular
/// file in `dir` whose name differs only in letter case (the byte-wise
/// smallest of several).  A directory that may be searched but not listed
/// holds no such file; any other failure to list it, or a listing cut short
/// by an error, fails.
failure open_ignoring_case(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size);

/// Opens the log directory `path` (step find_directory) as `dir`, one
/// component at a time, following a symbolic link on the way only when root
/// or the running user owns it (else foreign_link).  Fails when it does not
/// exist or is not a directory.
failure open_log_directory(const char* path, directory& dir);

/// Reads up to `size` bytes of `name`, open as `fd`, retrying an interrupted
/// call; `got` is 0 at the end of the file.
failure read_some(file_descriptor fd, const char* name, void* buffer, std::size_t size, std::size_t& got);

/// Writes all `length` bytes to `name`, open as `fd`, looping over short and
/// interrupted writes.
failure write_all(file_descriptor fd, const char* name, const char* bytes, std::size_t length);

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

/// Opens the report directory `path` (step open_directory) as `dir`, walked
/// as open_log_directory walks, for reading and syncing.
failure open_directory(const char* path, directory& dir);

/// Takes an exclusive lock on the lock file `name` in `dir`, created when
/// missing (never through a symbolic link, never truncated), readable and
/// writable by exactly those who may write `dir`, and owned by its owner.
/// Waits at most `wait_seconds` while another process holds a lock on it,
/// calling `waiting` (unless nullptr) with the lock file's path once when it
/// starts to wait.  Fails when what stands at that name is no regular file or
/// belongs to someone other than root and the directory's owner, and with
/// lock_timed_out after the wait.  Where the file system cannot lock, goes
/// on without.  The lock lasts until `lock` is closed or the process ends.
failure lock_file_in(const directory& dir, const char* name, unsigned wait_seconds, void (*waiting)(const char* path),
                     unique_fd& lock);

/// Gives back the lock that lock_file_in took on `lock`, which stays open:
/// for the signal path, which must not close what another thread owns.
void unlock_file(file_descriptor lock);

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
/// symbolic link) is the very file open as `fd`.
failure check_same_file_in(const directory& dir, const char* name, file_descriptor fd);

/// Syncs `dir`, so that the names renamed in it survive a power cut; a file
/// system that cannot sync a directory is no failure.
failure sync_directory(const directory& dir);

/// From now on a write beyond the file size limit fails (EFBIG) instead of
/// ending the process.
void ignore_file_size_signal();

/// From now on SIGPIPE is ignored, and SIGTERM, SIGINT and SIGHUP, unless
/// ignored when the program started (as under nohup), call `clean_up` with
/// the signal's number on a thread of its own and end the process with
/// `status`.  Call it before any other thread is started.
void catch_termination(void (*clean_up)(int signal_number), int status);

/// Sleeps until the process ends: no signal that catch_termination takes
/// wakes the calling thread.
[[noreturn]] void sleep_for_ever();

/// The name of a signal, as "SIGTERM".
void signal_name(int signal_number, char (&name)[32]);

/// Reads the local calendar date of the system's time zone, whatever TZ says:
/// day 1-31, month 1-12, year counted from 1900.
failure read_local_date(std::int32_t& day, std::int32_t& month, std::int32_t& years_since_1900);

#endif
