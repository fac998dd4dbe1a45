// Files on POSIX systems.
//
// Report directories are often writable by the mailbox software's own account
// while tabrik runs as root, so no name in them is trusted: a temporary name is
// removed and created anew, exclusively and without following a symlink, and
// every step after that goes through the descriptor of the directory.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "error_policy.h"

const char directory_separator = '/';

namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

failure read_some(file_descriptor fd, const char* name, void* buffer, std::size_t size, std::size_t& got)
{
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return system_failure(failure_step::read, name, errno);
    got = static_cast<std::size_t>(n);
    return {};
}

failure check_call_log_extent(file_descriptor fd, const char* name, std::uint64_t bound, failure_step step,
                              std::uint64_t& size)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return system_failure(step, name, errno);
    auto bytes = static_cast<std::uint64_t>(status.st_size);
    if (bytes > bound)
        return own_failure(step, name, failure_cause::log_too_large);
    // A compressing file system may keep a log in a fraction of its size, and
    // a small file in next to nothing: only holes make a large log this thin.
    constexpr std::uint64_t thin_from = 1 << 20;
    constexpr std::uint64_t thinness = 64;
    auto on_disk = static_cast<std::uint64_t>(status.st_blocks) * 512;
    if (bytes > thin_from && on_disk < bytes / thinness)
        return own_failure(step, name, failure_cause::log_sparse);
    size = bytes;
    return {};
}

void start_write_back(file_descriptor fd, std::uint64_t offset, std::uint64_t length)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // Only the flag that starts write-back: the waiting ones would consume a
    // write-back error that the closing fsync must still see.
    (void)sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)length;
#endif
}

failure sync_file(file_descriptor fd, const char* name)
{
    if (fsync(fd) != 0)
        return system_failure(failure_step::sync, name, errno);
    return {};
}

failure create_new_file_in(const directory& dir, const char* name, unique_fd& fd)
{
    // What stands there may be a leftover, or a symlink or FIFO planted by
    // someone else; if it cannot go, the exclusive creation fails.
    (void)unlinkat(dir.fd.get(), name, 0);
    fd.reset(openat(dir.fd.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.valid())
        return system_failure_in(failure_step::create, dir.path, name, errno);
    return {};
}

int remove_file_in(const directory& dir, const char* name)
{
    return unlinkat(dir.fd.get(), name, 0) == 0 ? 0 : errno;
}

failure replace_file_in(const directory& dir, const char* from, const char* to)
{
    if (renameat(dir.fd.get(), from, dir.fd.get(), to) != 0)
        return system_failure_in(failure_step::rename, dir.path, from, errno);
    return {};
}

failure duplicate_file(file_descriptor fd, const char* name, unique_fd& copy)
{
    copy.reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid())
        return system_failure(failure_step::keep_open, name, errno);
    return {};
}

failure check_same_file_in(const directory& dir, const char* name, file_descriptor fd, failure_step step)
{
    struct stat written;
    struct stat named;
    if (fstat(fd, &written) != 0)
        return system_failure_in(step, dir.path, name, errno);
    if (fstatat(dir.fd.get(), name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return system_failure_in(step, dir.path, name, errno);
    if (!same_file(written, named)) {
        failure f = system_failure_in(step, dir.path, name, 0);
        f.cause = failure_cause::report_replaced;
        return f;
    }
    return {};
}

failure sync_directory(const directory& dir)
{
    if (fsync(dir.fd.get()) != 0 && !is_directory_sync_unsupported_error(errno))
        return system_failure(failure_step::sync_directory, dir.path, errno);
    return {};
}
