// The platform layer on POSIX systems.
//
// Report directories are often writable by the mailbox software's own account
// while tabrik runs as root, so no name in them is trusted: a temporary name is
// removed and created anew, exclusively and without following a symlink, and
// files that are read must be regular files, opened without blocking so that a
// FIFO cannot hang the nightly job.
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace {

file_type type_of(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return file_type::directory;
    case S_IFIFO:
        return file_type::fifo;
    case S_IFSOCK:
        return file_type::socket;
    case S_IFCHR:
        return file_type::character_device;
    case S_IFBLK:
        return file_type::block_device;
    case S_IFLNK:
        return file_type::symbolic_link;
    default:
        return file_type::unknown;
    }
}

}  // namespace

int close_descriptor(file_descriptor fd)
{
    return close(fd) == 0 ? 0 : errno;
}

failure open_regular_file(const char* name, unique_fd& fd, std::uint64_t& size)
{
    unique_fd opened(open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.valid())
        return system_failure(failure_step::open, name, errno);
    struct stat status;
    if (fstat(opened.get(), &status) != 0)
        return system_failure(failure_step::open, name, errno);
    if (!S_ISREG(status.st_mode)) {
        failure f = own_failure(failure_step::open, name, failure_cause::not_regular_file);
        f.type = type_of(status.st_mode);
        return f;  // opened only to be refused: nothing was read
    }
    int flags = fcntl(opened.get(), F_GETFL);
    if (flags < 0 || fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return system_failure(failure_step::open, name, errno);
    size = static_cast<std::uint64_t>(status.st_size);
    fd = std::move(opened);
    return {};
}

failure open_ignoring_case(const char* name, unique_fd& fd, std::uint64_t& size)
{
    failure exact = open_regular_file(name, fd, size);
    if (!is_missing(exact))
        return exact;

    const char* slash = std::strrchr(name, directory_separator);
    std::string directory = slash ? std::string(name, static_cast<std::size_t>(slash - name + 1)) : std::string();
    const char* base = slash ? slash + 1 : name;
    const char* listed = directory.empty() ? "." : directory.c_str();
    DIR* listing = opendir(listed);
    if (!listing)
        return exact;  // a directory that cannot be listed holds no other name
    std::string found;
    failure cut_short;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            // A listing cut short by an error is no listing: the choice must not hang on it.
            if (errno != 0)
                cut_short = system_failure(failure_step::list, listed, errno);
            break;
        }
        // The smallest match, so that the choice does not hang on the order of the directory.
        if (strcasecmp(entry->d_name, base) != 0 || (!found.empty() && found <= entry->d_name))
            continue;
        struct stat status;
        if (stat((directory + entry->d_name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
            found = entry->d_name;
    }
    (void)closedir(listing);  // a listing only read
    if (cut_short)
        return cut_short;
    if (found.empty())
        return exact;
    return open_regular_file((directory + found).c_str(), fd, size);
}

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

failure write_all(file_descriptor fd, const char* name, const char* bytes, std::size_t length)
{
    while (length != 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return system_failure(failure_step::write, name, errno);
        if (n == 0)
            return system_failure(failure_step::write, name, ENOSPC);  // no progress: a full device
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return {};
}

failure create_new_file(const char* name, unique_fd& fd)
{
    // What stands there may be a leftover, or a symlink or FIFO planted by
    // someone else; if it cannot go, the exclusive creation fails.
    (void)unlink(name);
    fd.reset(open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.valid())
        return system_failure(failure_step::create, name, errno);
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

failure close_file(unique_fd& fd, const char* name, failure_step step)
{
    int error = close_descriptor(fd.release());
    if (error != 0)
        return system_failure(step, name, error);
    return {};
}

int remove_file(const char* name)
{
    return unlink(name) == 0 ? 0 : errno;
}

failure replace_file(const char* from, const char* to)
{
    if (rename(from, to) != 0)
        return system_failure(failure_step::rename, from, errno);
    return {};
}

failure lock_directory(const char* directory, unique_fd& fd)
{
    unique_fd opened(open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid())
        return system_failure(failure_step::open_directory, directory, errno);
    int locked;
    do
        locked = flock(opened.get(), LOCK_EX);
    while (locked != 0 && errno == EINTR);
    // A file system without locks (some network ones) leaves the run unguarded, not undone.
    if (locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EINVAL)
        return system_failure(failure_step::lock, directory, errno);
    fd = std::move(opened);
    return {};
}

failure sync_directory(file_descriptor fd, const char* directory)
{
    if (fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP)
        return system_failure(failure_step::sync_directory, directory, errno);
    return {};
}

void catch_termination(void (*clean_up)(), int status)
{
    // The signals are taken by a thread of their own, not by a handler, so
    // that the clean-up may wait for a lock that keeps other threads from
    // creating files meanwhile.  Threads started later inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, signal_number);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) == 0) {
        try {
            std::thread([signals, clean_up, status] {
                int taken;
                while (sigwait(&signals, &taken) != 0)
                    ;
                clean_up();
                _exit(status);
            }).detach();
        } catch (const std::system_error&) {
            // Without the thread the signals keep their default action: the
            // run ends at once, its temporary files left for the next run.
            (void)pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        }
    }
    // A closed standard output must not kill the run before it reports its status.
    (void)signal(SIGPIPE, SIG_IGN);
}

failure read_local_date(std::int32_t& day, std::int32_t& month, std::int32_t& years_since_1900)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
    unsetenv("TZ");
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
        return system_failure(failure_step::read_clock, nullptr, errno);
    day = local.tm_mday;
    month = local.tm_mon + 1;
    years_since_1900 = local.tm_year;
    return {};
}
