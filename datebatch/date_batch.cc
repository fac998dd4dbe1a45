#include "date_batch.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform.h"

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
    return replace_file(name, text, length);
}

bool read_batch_date(batch_date& date)
{
    return read_local_calendar_date(date.day, date.month, date.year);
}
