// The system log on POSIX systems.
//
// Implementation details: syslog(3) blocks while the log daemon's queue is
// full, and holds a lock of the C library meanwhile, so a stalled daemon
// would stop a nightly run (and its lock) for ever, and the signal path with
// it.  So the line goes out as syslog(3) would send it, "<PRI>Mmm dd
// hh:mm:ss IDENT[PID]: LINE", but on a socket of its own, without blocking:
// the sender waits for the socket to take the line until a deadline, and
// after that the line is dropped.
#include "system_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "monotonic_clock_posix.h"
#include "paths.h"
#include "unique_fd.h"

namespace {

// Bytes of a message as it goes to the daemon: the header "<PRI>Mmm dd
// hh:mm:ss IDENT[PID]: ", some fifty bytes with our names, and a whole line
// of log_line_size, with room to spare.
constexpr std::size_t message_size = 2048;
static_assert(message_size >= log_line_size + 256, "a whole line fits beside its header");

constexpr int facility_user = 1 << 3;
constexpr int severity_error = 3;
constexpr int severity_notice = 5;

// Connects a socket of `type`, `s`, to the log socket; false when there is
// none to reach.  A socket is only sent on: its close decides nothing.
bool connect_log(int type, unique_fd& s)
{
    s.reset(socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid())
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, log_socket_path, sizeof log_socket_path);
    int connected;
    do
        connected = connect(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    return connected == 0;
}

// Sends `length` bytes of `message` on `s` before `deadline`: a datagram
// whole, a stream in as many pieces as it takes.
bool send_before(const unique_fd& s, int type, const char* message, std::size_t length, long long deadline)
{
    while (length != 0) {
        ssize_t n = send(s.get(), message, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            if (type == SOCK_DGRAM)
                return true;
            message += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK && error != ENOBUFS)
            return false;
        long long left = deadline - monotonic_milliseconds();
        if (left <= 0)
            return false;
        // A full queue wakes the poll when it has room; a shortage of buffers
        // does not, so that is looked at again soon.
        pollfd ready{s.get(), POLLOUT, 0};
        int timeout = static_cast<int>(error == ENOBUFS && left > 10 ? 10 : left);
        if (poll(&ready, 1, timeout) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

// Formats the message as syslog(3) sends it to the local daemon.
std::size_t format_message(log_priority priority, const char* ident, const char* line, char (&message)[message_size])
{
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        local = std::tm{};
    int severity = priority == log_priority::error ? severity_error : severity_notice;
    int n = std::snprintf(message, sizeof message, "<%d>%s %2d %02d:%02d:%02d %s[%ld]: %s", facility_user | severity,
                          months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ident,
                          static_cast<long>(getpid()), line);
    if (n < 0)
        return 0;
    return static_cast<std::size_t>(n) < sizeof message ? static_cast<std::size_t>(n) : sizeof message - 1;
}

}  // namespace

bool write_system_log(log_priority priority, const char* ident, const char* line)
{
    long long deadline = monotonic_milliseconds() + log_hand_over_milliseconds;
    char message[message_size];
    std::size_t length = format_message(priority, ident, line, message);
    if (length == 0)
        return false;
    {
        unique_fd datagram;
        if (connect_log(SOCK_DGRAM, datagram))
            return send_before(datagram, SOCK_DGRAM, message, length, deadline);
        if (errno != EPROTOTYPE)
            return false;  // no log daemon: the line is lost, not the run
    }
    // A log daemon that listens on a stream takes each line with its zero byte.
    unique_fd stream;
    return connect_log(SOCK_STREAM, stream) && send_before(stream, SOCK_STREAM, message, length + 1, deadline);
}
