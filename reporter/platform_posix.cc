// The platform layer on POSIX systems.
//
// Report directories are often writable by the mailbox software's own account
// while tabrik runs as root, so no name in them is trusted: a temporary name is
// removed and created anew, exclusively and without following a symlink, and
// files that are read must be regular files, opened without blocking so that a
// FIFO cannot hang the nightly job.
#include "platform.h"

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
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

namespace {

bool does_not_exist(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

}  // namespace

open_result open_regular_file(const char* name, file_descriptor& fd, std::uint64_t& size)
{
    fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return does_not_exist(errno) ? open_result::missing : open_result::failed;
    struct stat status;
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // Flags that could not be read must not be written back as -1 (O_DIRECT, O_APPEND, ...).
    int flags = regular ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        (void)close(fd);  // opened only to be refused: nothing was read
        fd = no_file;
        return open_result::failed;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return open_result::opened;
}

open_result open_ignoring_case(const char* name, file_descriptor& fd, std::uint64_t& size)
{
    open_result result = open_regular_file(name, fd, size);
    if (result != open_result::missing)
        return result;

    const char* slash = std::strrchr(name, directory_separator);
    std::string directory = slash ? std::string(name, static_cast<std::size_t>(slash - name + 1)) : std::string();
    const char* base = slash ? slash + 1 : name;
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (!listing)
        return open_result::missing;
    std::string found;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            // A listing cut short by an error may lack the name: neither a
            // choice among the names read nor a missing log.
            if (errno != 0) {
                (void)closedir(listing);  // a listing only read
                return open_result::failed;
            }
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
    if (found.empty())
        return open_result::missing;
    return open_regular_file((directory + found).c_str(), fd, size);
}

long read_file(file_descriptor fd, void* buffer, std::size_t size)
{
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

bool write_file(file_descriptor fd, const char* bytes, std::size_t length)
{
    while (length != 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

file_descriptor create_new_file(const char* name)
{
    // What stands there may be a leftover, or a symlink or FIFO planted by
    // someone else; if it cannot go, the exclusive creation fails.
    (void)unlink(name);
    return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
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

bool sync_file(file_descriptor fd)
{
    return fsync(fd) == 0;
}

bool close_file(file_descriptor fd)
{
    return close(fd) == 0;
}

bool remove_file(const char* name)
{
    return unlink(name) == 0;
}

bool replace_file(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

file_descriptor lock_directory(const char* directory)
{
    file_descriptor fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return no_file;
    int locked;
    do
        locked = flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOTSUP && errno != EINVAL) {
        (void)close(fd);  // never locked: nothing to release
        return no_file;
    }
    return fd;
}

bool sync_directory(file_descriptor directory)
{
    return fsync(directory) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP;
}

void release_directory(file_descriptor directory)
{
    // Closing the descriptor releases the lock; the renames are synced already.
    (void)close(directory);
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

bool read_local_date(std::int32_t& day, std::int32_t& month, std::int32_t& year)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
    unsetenv("TZ");
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
        return false;
    day = local.tm_mday;
    month = local.tm_mon + 1;
    year = local.tm_year;
    return true;
}
