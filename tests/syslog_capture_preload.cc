// Stands in for the system log's socket, whatever the machine's log daemon.
// A socket connected to /dev/log is taken over: each message sent on it
// appends "PRIORITY IDENT MESSAGE" as one line to the file that
// TABRIK_SYSLOG_CAPTURE names (PRIORITY "err", "notice" or the number).
// With TABRIK_SYSLOG_STALL, such a socket is connected instead to the socket
// of that name, which the test keeps full and never reads: a stalled log
// daemon.  With TABRIK_LOCK_PROBE, each message first looks whether the lock
// file of that name is locked and appends "probe held" or "probe free".
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "preload.h"

namespace {

constexpr int most_descriptors = 4096;
// The descriptors that stand for a connection to /dev/log.
std::atomic<bool> taken_over[most_descriptors];

// Nothing here allocates: the tests also capture runs whose memory runs out.
void append(const char* line, std::size_t length)
{
    const char* file = std::getenv("TABRIK_SYSLOG_CAPTURE");
    if (!file)
        return;
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)write(fd, line, length);
        (void)close(fd);
    }
}

void append(const char* line)
{
    append(line, std::strlen(line));
}

void probe_lock()
{
    const char* lock = std::getenv("TABRIK_LOCK_PROBE");
    if (!lock)
        return;
    int fd = open(lock, O_RDONLY | O_CLOEXEC);
    bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0)
        (void)close(fd);  // gives back a lock taken only to look
    append(held ? "probe held\n" : "probe free\n");
}

// "<PRI>Mmm dd hh:mm:ss IDENT[PID]: MESSAGE", as syslog(3) sends it.
void capture(const char* bytes, std::size_t length)
{
    char message[4096];
    if (length >= sizeof message)
        length = sizeof message - 1;
    std::memcpy(message, bytes, length);
    message[length] = '\0';  // a stream's closing zero byte ends it too
    const char* close_angle = std::strchr(message, '>');
    const char* ident = close_angle && std::strlen(close_angle) > 17 ? close_angle + 17 : nullptr;
    const char* bracket = ident ? std::strchr(ident, '[') : nullptr;
    const char* text = bracket ? std::strstr(bracket, "]: ") : nullptr;
    char line[4200];
    int n;
    if (!text) {
        n = std::snprintf(line, sizeof line, "malformed %s\n", message);
    } else {
        int level = std::atoi(message + 1) & LOG_PRIMASK;
        char number[16];
        (void)std::snprintf(number, sizeof number, "%d", level);
        const char* name = level == LOG_ERR ? "err" : level == LOG_NOTICE ? "notice" : number;
        n = std::snprintf(line, sizeof line, "%s %.*s %s\n", name, static_cast<int>(bracket - ident), ident, text + 3);
    }
    if (n > 0)
        append(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
}

bool is_log_socket(const sockaddr* address, socklen_t length)
{
    if (!address || length <= static_cast<socklen_t>(sizeof(sa_family_t)) || address->sa_family != AF_UNIX)
        return false;
    const auto* unix_address = reinterpret_cast<const sockaddr_un*>(address);
    return std::strcmp(unix_address->sun_path, "/dev/log") == 0;
}

bool is_taken_over(int fd)
{
    return fd >= 0 && fd < most_descriptors && taken_over[fd].load();
}

}  // namespace

extern "C" {

int connect(int fd, const sockaddr* address, socklen_t length)
{
    static auto next = real<int (*)(int, const sockaddr*, socklen_t)>("connect");
    if (!is_log_socket(address, length))
        return next(fd, address, length);
    if (const char* stalled = std::getenv("TABRIK_SYSLOG_STALL")) {
        sockaddr_un other{};
        other.sun_family = AF_UNIX;
        std::strncpy(other.sun_path, stalled, sizeof other.sun_path - 1);
        probe_lock();
        return next(fd, reinterpret_cast<const sockaddr*>(&other), sizeof other);
    }
    if (fd < 0 || fd >= most_descriptors) {
        errno = EMFILE;
        return -1;
    }
    taken_over[fd] = true;
    return 0;
}

ssize_t send(int fd, const void* bytes, size_t length, int flags)
{
    static auto next = real<ssize_t (*)(int, const void*, size_t, int)>("send");
    if (!is_taken_over(fd))
        return next(fd, bytes, length, flags);
    probe_lock();
    capture(static_cast<const char*>(bytes), length);
    return static_cast<ssize_t>(length);
}

ssize_t sendto(int fd, const void* bytes, size_t length, int flags, const sockaddr* address, socklen_t address_length)
{
    static auto next = real<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    if (!is_taken_over(fd) && !is_log_socket(address, address_length))
        return next(fd, bytes, length, flags, address, address_length);
    probe_lock();
    capture(static_cast<const char*>(bytes), length);
    return static_cast<ssize_t>(length);
}

int close(int fd)
{
    static auto next = real<int (*)(int)>("close");
    if (fd >= 0 && fd < most_descriptors)
        taken_over[fd] = false;
    return next(fd);
}

}
