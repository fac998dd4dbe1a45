#include "report_file.h"

#include <cstdarg>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define fsync _commit
#else
#include <unistd.h>
#endif

namespace {

// The line buffer shared by every line of the page and of the call rows.
char line_buffer[line_buffer_size];
// Length of the text in line_buffer.
std::size_t line_length;
// The last line did not fit the line buffer.
bool line_cut;

// Large enough that a report is written in few system calls.
constexpr std::size_t stream_buffer_size = 1 << 16;

void write_bytes(report_file& file, const char* bytes, std::size_t length)
{
    if (length != 0 && std::fwrite(bytes, 1, length, file.stream) != length)
        file.failed = true;
}

}  // namespace

report_file::~report_file()
{
    // Only a report being given up is still open here; its bytes no longer matter.
    if (stream)
        (void)std::fclose(stream);
}

bool create_report_file(report_file& file, const char* name)
{
    file.stream = std::fopen(name, "wb");
    file.failed = false;
    if (!file.stream)
        return false;
    // Without the larger buffer the report is the same, written in more calls.
    (void)std::setvbuf(file.stream, nullptr, _IOFBF, stream_buffer_size);
    return true;
}

void write_report_text(report_file& file, const char* text, std::size_t length)
{
    const char* end = text + length;
    while (text < end) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
        if (!newline) {
            write_bytes(file, text, static_cast<std::size_t>(end - text));
            return;
        }
        write_bytes(file, text, static_cast<std::size_t>(newline - text));
        write_bytes(file, "\r\n", 2);
        text = newline + 1;
    }
}

const char* write_report_line(report_file& file, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line_buffer, sizeof line_buffer, format, args);
    va_end(args);
    // Every line of the page and of the call rows fits by construction; a cut
    // line would be a corrupt report, so it is treated as a failed write.
    line_cut = n < 0 || static_cast<std::size_t>(n) >= sizeof line_buffer;
    line_length = line_cut ? 0 : static_cast<std::size_t>(n);
    write_report_line_again(file);
    return line_buffer;
}

void write_report_line_again(report_file& file)
{
    if (line_cut)
        file.failed = true;
    write_report_text(file, line_buffer, line_length);
}

bool close_report_file(report_file& file)
{
    bool ok = !file.failed;
    if (std::fflush(file.stream) != 0 || fsync(fileno(file.stream)) != 0)
        ok = false;
    if (std::fclose(file.stream) != 0)
        ok = false;
    file.stream = nullptr;
    return ok;
}
