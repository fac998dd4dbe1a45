#include "date_batch.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <io.h>
#define fsync _commit
#else
#include <unistd.h>
#endif

namespace {

constexpr char first_of_month_line[] = "SET MONWECHS=1\n";
constexpr char other_day_line[] = "SET MONWECHS=0\n";
constexpr char file_name_format[] = "SET FILENAME=%02.2d%02.2d%04.4d.ASC\n";

// Appends a formatted line to `out`, its "\n" as CR LF, and returns the bytes appended.
std::size_t append_line(char* out, const char* line, std::size_t length)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (line[i] == '\n')
            out[n++] = '\r';
        out[n++] = line[i];
    }
    return n;
}

int format_number_line(char (&line)[batch_line_size], const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return n;
}

}  // namespace

std::size_t format_date_batch(const batch_date& date, char (&text)[2 * batch_line_size])
{
    char line[batch_line_size];
    const char* first = date.day == 1 ? first_of_month_line : other_day_line;
    std::size_t length = append_line(text, first, std::strlen(first));
    int n = format_number_line(line, file_name_format, date.day, date.month, date.year);
    if (n > 0)
        length += append_line(text + length, line, std::strlen(line));
    return length;
}

bool write_date_batch(const char* name, const char* text, std::size_t length)
{
    std::FILE* file = std::fopen(name, "w+b");
    if (!file)
        return false;
    bool ok = std::fwrite(text, 1, length, file) == length;
    // The close alone does not prove that the lines reached the disk.
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool read_batch_date(batch_date& date)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
#ifdef _WIN32
    _putenv("TZ=");
    _tzset();
#else
    unsetenv("TZ");
    tzset();
#endif
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    bool converted = now != static_cast<std::time_t>(-1) && localtime_s(&local, &now) == 0;
#else
    bool converted = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr;
#endif
    date = batch_date{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
    return converted;
}
