// The operating system under tabrik: files, locks, syncs, signals and the local date.
#ifndef TABRIK_PLATFORM_H
#define TABRIK_PLATFORM_H

#include <cstddef>
#include <cstdint>

/// Separator that ends each directory of the configuration.
#ifdef _WIN32
constexpr char directory_separator = '\\';
#else
constexpr char directory_separator = '/';
#endif

/// An open file: a descriptor of the C library.
using file_descriptor = int;
constexpr file_descriptor no_file = -1;

/// What opening an existing file for reading gave.
enum class open_result {
    opened,   // a regular file, open for reading
    missing,  // no file of that name (nor, for open_ignoring_case, of another case)
    failed,   // it exists but cannot be read, or is no regular file
};

/// Opens `name` for reading as bytes without waiting on it (a FIFO neither
/// blocks nor counts) and gives its size at that moment.  Only a regular file
/// opens.
open_result open_regular_file(const char* name, file_descriptor& fd, std::uint64_t& size);

/// open_regular_file; when no file of that exact name exists, the regular file
/// in the same directory whose name differs only in letter case (the byte-wise
/// smallest of several).  A directory that cannot be opened for listing
/// counts as missing; one whose listing fails on the way gives `failed`.
open_result open_ignoring_case(const char* name, file_descriptor& fd, std::uint64_t& size);

/// Reads up to `size` bytes, retrying an interrupted call.  Returns the bytes
/// read, 0 at the end of the file, -1 on an error.
long read_file(file_descriptor fd, void* buffer, std::size_t size);

/// Writes all `length` bytes, looping over short and interrupted writes.
/// False on an error.
bool write_file(file_descriptor fd, const char* bytes, std::size_t length);

/// Removes whatever stands at `name` and creates a new, empty regular file
/// there, exclusively, without following a symlink, mode 0666 less the umask.
/// On Windows no other process can open it while it is open.  Returns
/// no_file when it cannot be created.
file_descriptor create_new_file(const char* name);

/// Asks the system to start writing `length` bytes from `offset` to disk,
/// without waiting; a hint only, where the system has it.
void start_write_back(file_descriptor fd, std::uint64_t offset, std::uint64_t length);

/// Syncs the file's data to disk.  False on an error.
bool sync_file(file_descriptor fd);

/// Closes the file.  False on an error.
bool close_file(file_descriptor fd);

/// Removes the file `name`.  False when it could not.
bool remove_file(const char* name);

/// Renames `from` over `to` in one step, replacing it.  False on an error.
bool replace_file(const char* from, const char* to);

/// Opens `directory` and takes an exclusive lock on it, waiting while another
/// process holds one; where the file system cannot lock, goes on without.
/// The lock lasts until release_directory or the end of the process.
/// Returns no_file when the directory cannot be opened or locked.
file_descriptor lock_directory(const char* directory);

/// Syncs the directory, so that the names renamed in it survive a power cut.
/// False on an error; a file system that cannot sync a directory is no error.
bool sync_directory(file_descriptor directory);

/// Releases the lock and closes the directory.
void release_directory(file_descriptor directory);

/// From now on SIGPIPE is ignored, and SIGTERM, SIGINT and SIGHUP call
/// `clean_up` on a thread of its own and end the process with `status`.
/// Call it before any other thread is started.
void catch_termination(void (*clean_up)(), int status);

/// Reads the local calendar date of the system's time zone, whatever TZ says:
/// day 1-31, month 1-12, year counted from 1900.  False when the clock cannot be read.
bool read_local_date(std::int32_t& day, std::int32_t& month, std::int32_t& year);

#endif
