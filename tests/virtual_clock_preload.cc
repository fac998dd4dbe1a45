// Lets a run wait for a lock without the time passing: a poll on one pipe
// (the run listening for its lock) that finds nothing there returns at once,
// and the monotonic clock jumps by the poll's timeout instead, so that a
// test sees how long the run would have waited in all.  Else that clock
// stands still from the run's first look at it, so that what a run waits
// does not hang on how fast the machine is.  Each jump appends
// "waited MS" to the file that TABRIK_VIRTUAL_WAIT names.  With
// TABRIK_REPLACE_LOCK, every lock taken on a file of that name is answered
// by another file put in its place, a second later on that clock: a lock
// file replaced for ever.  With TABRIK_REPLACE_LOCK_WHILE_WAITING, the file
// of that name is replaced once, as the first wait begins.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "preload.h"

namespace {

std::atomic<long long> jumped_ms{0};
// The monotonic clock's first reading, in nanoseconds, or -1 before it.
std::atomic<long long> started_ns{-1};
std::atomic<bool> replaced_while_waiting{false};

// Puts a new empty file at `name`, in one step.
void replace(const char* name)
{
    std::string other = std::string(name) + ".new";
    int created = open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (created >= 0)
        (void)close(created);
    (void)rename(other.c_str(), name);
}

void jump(long long ms)
{
    jumped_ms += ms;
    const char* file = std::getenv("TABRIK_VIRTUAL_WAIT");
    if (!file)
        return;
    std::string line = "waited " + std::to_string(ms) + "\n";
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)write(fd, line.data(), line.size());
        (void)close(fd);
    }
}

bool is_pipe(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// The path of the open file `fd`.
std::string path_of(int fd)
{
    char link[64];
    char path[4096];
    (void)std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

extern "C" {

// libfaketime, which comes first and answers the program's clock_gettime,
// reads the system's clock under this name (should a later libfaketime not,
// the waits of a row add up to far more than the bound, and it fails).
int __clock_gettime(clockid_t clock, timespec* now)
{
    static auto next = real<int (*)(clockid_t, timespec*)>("__clock_gettime");
    int result = next(clock, now);
    if (result == 0 && clock == CLOCK_MONOTONIC) {
        long long first = -1;
        (void)started_ns.compare_exchange_strong(first, now->tv_sec * 1000000000LL + now->tv_nsec);
        long long ns = started_ns.load() + jumped_ms.load() * 1000000;
        now->tv_sec = static_cast<time_t>(ns / 1000000000);
        now->tv_nsec = static_cast<long>(ns % 1000000000);
    }
    return result;
}

int poll(pollfd* fds, nfds_t count, int timeout)
{
    static auto next = real<int (*)(pollfd*, nfds_t, int)>("poll");
    if (count != 1 || timeout <= 0 || fds[0].events != POLLIN || !is_pipe(fds[0].fd))
        return next(fds, count, timeout);
    int ready = next(fds, count, 0);
    if (ready == 0) {
        const char* name = std::getenv("TABRIK_REPLACE_LOCK_WHILE_WAITING");
        if (name && !replaced_while_waiting.exchange(true))
            replace(name);
        jump(timeout);
    }
    return ready;
}

int flock(int fd, int operation)
{
    static auto next = real<int (*)(int, int)>("flock");
    int result = next(fd, operation);
    const char* replaced = std::getenv("TABRIK_REPLACE_LOCK");
    if (result == 0 && replaced && (operation & LOCK_EX) && path_of(fd) == replaced) {
        replace(replaced);
        jump(1000);
    }
    return result;
}

}
