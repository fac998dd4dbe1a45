#include "date_batch.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "local_date.h"
#include "log_text.h"
#include "messages.h"
#include "replace_file.h"
#include "system_log.h"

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

namespace {

// One line that names the cause, for the run that ends with 255.  A file name
// is the program's own, but a system's message need not be plain ASCII.
void log_failure(const char* file, const char* step, int error)
{
    char line[512];
    const char* why = error != 0 ? std::strerror(error) : "unknown error";
    if (file)
        (void)std::snprintf(line, sizeof line, failure_line, file, step, why);
    else
        (void)std::snprintf(line, sizeof line, failure_line_without_file, step, why);
    show_control_bytes(line);
    // A line the log does not take is lost; the status still tells.
    (void)write_system_log(log_priority::error, log_ident, line);
}

}  // namespace

bool write_date_batch(const char* name, const char* text, std::size_t length)
{
    batch_failure f = replace_file(name, text, length);
    if (f)
        log_failure(name, f.step, f.error);
    return !f;
}

bool read_batch_date(batch_date& date)
{
    local_date today;
    if (int error = read_local_date(today)) {
        log_failure(nullptr, step_read_clock, error);
        return false;
    }
    date.day = today.day;
    date.month = today.month;
    date.year = today.year;
    return true;
}
