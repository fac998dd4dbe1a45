// Today's date on Windows.
#include "local_date.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

int read_local_date(local_date& today)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
    _putenv("TZ=");
    _tzset();
    errno = 0;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1))
        return errno != 0 ? errno : EINVAL;
    if (int error = localtime_s(&local, &now))
        return error;
    today.day = local.tm_mday;
    today.month = local.tm_mon + 1;
    today.year = local.tm_year + 1900;
    return 0;
}
