// The platform layer of envdate on POSIX systems.
#include "platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

bool write_at_start(int fd, const char* text, std::size_t length)
{
    off_t offset = 0;
    while (static_cast<std::size_t>(offset) < length) {
        ssize_t n = pwrite(fd, text + offset, length - static_cast<std::size_t>(offset), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        offset += n;
    }
    return true;
}

}  // namespace

bool rewrite_file(const char* name, const char* text, std::size_t length)
{
    // No symlink is followed, and a FIFO without a reader fails at once.
    int fd = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // Two runs at once take turns; a file system that cannot lock still gets the same bytes.
    ok = ok && (flock(fd, LOCK_EX) == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP);
    ok = ok && write_at_start(fd, text, length) && ftruncate(fd, static_cast<off_t>(length)) == 0;
    // The close alone does not prove that the lines reached the disk.
    ok = ok && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool read_local_calendar_date(int& day, int& month, int& full_year)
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
    full_year = local.tm_year + 1900;
    return true;
}
