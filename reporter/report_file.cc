// Implementation details: a report file gathers its bytes in a buffer of
// its own and hands them to the system a buffer at a time, asking it to
// start writing back every write_back_step bytes, so that the fsync of the
// close waits for little.  The first failure of a write, the sync or the
// close is kept in the file and every later one dropped: a report whose
// bytes did not all reach the disk is never installed, and the failure that
// says why is the first.  Once a file has failed, its further bytes are
// not written.
#include "report_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

failure allocate_report_file(report_file& file, const char* name)
{
    if (!file.buffer)
        file.buffer.reset(new (std::nothrow) char[report_buffer_size]);
    if (!file.buffer)
        return system_failure(failure_step::allocate, name, ENOMEM);
    return {};
}

void attach_report_file(report_file& file, unique_fd fd, const char* name)
{
    file.fd = std::move(fd);
    (void)std::snprintf(file.name, sizeof file.name, "%s", name);  // a longer path is cut, never overrun
    file.error = {};
    file.buffered = 0;
    file.written = 0;
    file.written_back = 0;
}

void fail_report_file(report_file& file, const failure& f)
{
    if (!file.error)
        file.error = f;
}

const failure& flush_report_file(report_file& file)
{
    // Once failed, the report is never installed: its further bytes need not be written.
    if (file.buffered != 0 && !file.error) {
        fail_report_file(file, write_all(file.fd.get(), file.name, file.buffer.get(), file.buffered));
        file.written += file.buffered;
    }
    file.buffered = 0;
    // Write-back started early keeps the closing fsync short; that fsync still decides.
    if (!file.error && file.written - file.written_back >= write_back_step) {
        start_write_back(file.fd.get(), file.written_back, file.written - file.written_back);
        file.written_back = file.written;
    }
    return file.error;
}

namespace {

void write_report_bytes(report_file& file, const char* bytes, std::size_t length)
{
    while (length != 0) {
        std::size_t room = report_buffer_size - file.buffered;
        if (room == 0) {
            (void)flush_report_file(file);  // a failure stays with the file
            continue;
        }
        std::size_t n = length < room ? length : room;
        std::memcpy(file.buffer.get() + file.buffered, bytes, n);
        file.buffered += n;
        bytes += n;
        length -= n;
    }
}

}  // namespace

void write_report_text(report_file& file, std::string_view text)
{
    for (std::size_t newline; (newline = text.find('\n')) != std::string_view::npos; text.remove_prefix(newline + 1)) {
        write_report_bytes(file, text.data(), newline);
        write_report_bytes(file, "\r\n", 2);
    }
    write_report_bytes(file, text.data(), text.size());
}

std::size_t format_page_line(char (&line)[line_buffer_size], const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // The formats reach vsnprintf unchanged, so the compiler does not rewrite their conversions.
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The formats fit the buffer (report_page.cc asserts it); a failing
    // vsnprintf, which they cannot make fail, would give an empty line.
    return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof line - 1);
}

failure close_report_file(report_file& file)
{
    (void)flush_report_file(file);
    // The close alone does not prove that the report reached the disk.
    if (!file.error)
        fail_report_file(file, sync_file(file.fd.get(), file.name));
    fail_report_file(file, close_file(file.fd, file.name, failure_step::close));
    return file.error;
}

void close_unfinished_report_file(report_file& file)
{
    // Its bytes no longer matter: the report is not installed.
    file.fd.reset();
}
