#include "report_file.h"

#include <cstring>

namespace {

void drain(report_file& file)
{
    if (file.buffered != 0 && !write_file(file.fd, file.buffer.get(), file.buffered))
        file.failed = true;
    file.buffered = 0;
}

void put_bytes(report_file& file, const char* bytes, std::size_t length)
{
    if (length > report_buffer_size - file.buffered)
        drain(file);
    if (length > report_buffer_size) {
        if (!write_file(file.fd, bytes, length))
            file.failed = true;
        return;
    }
    std::memcpy(file.buffer.get() + file.buffered, bytes, length);
    file.buffered += length;
}

}  // namespace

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
    if (!file.buffer)
        file.buffer = std::make_unique_for_overwrite<char[]>(report_buffer_size);
}

void write_report_text(report_file& file, const char* text, std::size_t length)
{
    const char* end = text + length;
    while (text < end) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
        if (!newline) {
            put_bytes(file, text, static_cast<std::size_t>(end - text));
            return;
        }
        put_bytes(file, text, static_cast<std::size_t>(newline - text));
        put_bytes(file, "\r\n", 2);
        text = newline + 1;
    }
}

void write_report_line(report_file& file, const line_format& format, std::initializer_list<format_arg> args)
{
    char line[line_buffer_size];
    write_formatted_line(file, line, format_line(line, sizeof line, format, args));
}

void write_formatted_line(report_file& file, const char* line, std::size_t length)
{
    if (length >= line_buffer_size) {
        file.failed = true;
        return;
    }
    write_report_text(file, line, length);
}

bool flush_report_file(report_file& file)
{
    drain(file);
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
