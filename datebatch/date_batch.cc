#include "date_batch.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "local_date.h"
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

// The bytes of the UTF-8 character that starts `text`, 0 when none does: no
// overlong form, no surrogate, nothing past U+10FFFF.
std::size_t utf8_length(const unsigned char* text)
{
    unsigned char lead = text[0];
    std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // The range of the second byte narrows where the lead alone does not exclude the forms above.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t i = 1; i < length; ++i)
        if (text[i] < (i == 1 ? low : 0x80) || text[i] > (i == 1 ? high : 0xBF))
            return 0;
    return length;
}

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

void show_control_bytes(char* line)
{
    auto* text = reinterpret_cast<unsigned char*>(line);
    std::size_t kept = 0;
    for (std::size_t i = 0; text[i] != '\0';) {
        std::size_t length = utf8_length(text + i);
        bool control = length == 2 ? text[i] == 0xC2 && text[i + 1] <= 0x9F
                                   : length == 0 && (text[i] < 0x20 || text[i] == 0x7F ||
                                                     (text[i] >= 0x80 && text[i] <= 0x9F));
        if (length == 0)
            length = 1;
        if (control) {
            text[kept++] = '?';
        } else {
            std::memmove(text + kept, text + i, length);
            kept += length;
        }
        i += length;
    }
    text[kept] = '\0';
}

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
