// The platform layer of envdate on Windows.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

bool rewrite_file(const char* name, const char* text, std::size_t length)
{
    int fd = _open(name, _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return false;
    struct _stat64 status;
    bool ok = _fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
    ok = ok && _lseeki64(fd, 0, SEEK_SET) == 0 &&
         _write(fd, text, static_cast<unsigned int>(length)) == static_cast<int>(length) &&
         _chsize_s(fd, static_cast<long long>(length)) == 0;
    // The close alone does not prove that the lines reached the disk.
    ok = ok && _commit(fd) == 0;
    return _close(fd) == 0 && ok;
}

bool read_local_calendar_date(int& day, int& month, int& full_year)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
    _putenv("TZ=");
    _tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_s(&local, &now) != 0)
        return false;
    day = local.tm_mday;
    month = local.tm_mon + 1;
    full_year = local.tm_year + 1900;
    return true;
}
