#include "report_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

report_file::~report_file()
{
    abandon_report_file(*this);
}

bool create_report_file(report_file& file, const char* name)
{
    file_descriptor fd = create_new_file(name);
    if (fd == no_file)
        return false;
    attach_report_file(file, fd);
    return true;
}

void attach_report_file(report_file& file, file_descriptor fd)
{
    file.fd = fd;
    file.failed = false;
    file.buffered = 0;
    file.written = 0;
    file.written_back = 0;
    if (!file.buffer)
        file.buffer = std::make_unique_for_overwrite<char[]>(report_buffer_size);
}

void drain_report_file(report_file& file)
{
    if (file.cancel && file.cancel->load(std::memory_order_relaxed))
        file.failed = true;
    // Once failed, the report is never installed: its further bytes need not be written.
    if (file.buffered != 0 && !file.failed) {
        if (write_file(file.fd, file.buffer.get(), file.buffered))
            file.written += file.buffered;
        else
            file.failed = true;
    }
    file.buffered = 0;
    // Write-back started early keeps the closing fsync short; that fsync still decides.
    if (file.written - file.written_back >= write_back_step) {
        start_write_back(file.fd, file.written_back, file.written - file.written_back);
        file.written_back = file.written;
    }
}

void write_report_bytes(report_file& file, const char* bytes, std::size_t length)
{
    while (length != 0) {
        std::size_t room = report_buffer_size - file.buffered;
        if (room == 0) {
            drain_report_file(file);
            continue;
        }
        std::size_t n = length < room ? length : room;
        std::memcpy(file.buffer.get() + file.buffered, bytes, n);
        file.buffered += n;
        bytes += n;
        length -= n;
    }
}

void write_report_text(report_file& file, const char* text, std::size_t length)
{
    const char* end = text + length;
    while (text < end) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
        if (!newline) {
            write_report_bytes(file, text, static_cast<std::size_t>(end - text));
            return;
        }
        write_report_bytes(file, text, static_cast<std::size_t>(newline - text));
        write_report_bytes(file, "\r\n", 2);
        text = newline + 1;
    }
}

std::size_t format_page_line(char (&line)[line_buffer_size], const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // The formats reach vsnprintf unchanged, so the compiler does not rewrite their conversions.
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof line)
        return line_buffer_size;
    return static_cast<std::size_t>(length);
}

void write_page_line(report_file& file, const char* line, std::size_t length)
{
    if (length >= line_buffer_size) {
        file.failed = true;
        return;
    }
    write_report_text(file, line, length);
}

bool flush_report_file(report_file& file)
{
    drain_report_file(file);
    return !file.failed;
}

bool close_report_file(report_file& file)
{
    bool ok = flush_report_file(file);
    // The close alone does not prove that the report reached the disk.
    if (!sync_file(file.fd))
        ok = false;
    if (!close_file(file.fd))
        ok = false;
    file.fd = no_file;
    return ok;
}

void abandon_report_file(report_file& file)
{
    // Its bytes no longer matter: the report is not installed.
    if (file.fd != no_file)
        (void)close_file(file.fd);
    file.fd = no_file;
}
