#include "report_file.h"

#include <cstring>

#ifdef _WIN32
#include <io.h>
#define fsync _commit
#else
#include <unistd.h>
#endif

namespace {

// Length of the text in line_buffer.
std::size_t line_length;
// The last line did not fit the line buffer.
bool line_cut;

void drain(report_file& file)
{
    if (file.buffered != 0 && std::fwrite(file.buffer.get(), 1, file.buffered, file.stream) != file.buffered)
        file.failed = true;
    file.buffered = 0;
}

void put_bytes(report_file& file, const char* bytes, std::size_t length)
{
    if (length > report_buffer_size - file.buffered)
        drain(file);
    if (length > report_buffer_size) {
        if (std::fwrite(bytes, 1, length, file.stream) != length)
            file.failed = true;
        return;
    }
    std::memcpy(file.buffer.get() + file.buffered, bytes, length);
    file.buffered += length;
}

}  // namespace

char line_buffer[line_buffer_size];

report_file::~report_file()
{
    // Only a report being given up is still open here; its bytes no longer matter.
    if (stream)
        (void)std::fclose(stream);
}

bool create_report_file(report_file& file, const char* name)
{
    std::FILE* stream = std::fopen(name, "wb");
    if (!stream)
        return false;
    // The file's own buffer holds whole blocks of it; stdio need not copy them again.
    (void)std::setvbuf(stream, nullptr, _IONBF, 0);
    attach_report_stream(file, stream);
    return true;
}

void attach_report_stream(report_file& file, std::FILE* stream)
{
    file.stream = stream;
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
    write_line_buffer(file, format_line(line_buffer, sizeof line_buffer, format, args));
}

void write_line_buffer(report_file& file, std::size_t length)
{
    // Every line of the page and of the call rows fits by construction; a cut
    // line would be a corrupt report, so it fails the file.
    line_cut = length >= sizeof line_buffer;
    line_length = line_cut ? 0 : length;
    write_report_line_again(file);
}

void write_report_line_again(report_file& file)
{
    if (line_cut)
        file.failed = true;
    write_report_text(file, line_buffer, line_length);
}

bool flush_report_file(report_file& file)
{
    drain(file);
    return std::fflush(file.stream) == 0 && !file.failed;
}

bool close_report_file(report_file& file)
{
    bool ok = flush_report_file(file);
    // The close alone does not prove that the report reached the disk.
    if (fsync(fileno(file.stream)) != 0)
        ok = false;
    if (std::fclose(file.stream) != 0)
        ok = false;
    file.stream = nullptr;
    return ok;
}
