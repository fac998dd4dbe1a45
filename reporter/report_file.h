// Report files: written as bytes with CR LF line ends, synced before they count as written.
#ifndef TABRIK_REPORT_FILE_H
#define TABRIK_REPORT_FILE_H

#include <cstddef>
#include <initializer_list>
#include <memory>

#include "line_format.h"
#include "platform.h"

/// Size of the line buffer in which every report line is formatted.
constexpr std::size_t line_buffer_size = 255;

/// Bytes a report file gathers before it hands them to the system.
constexpr std::size_t report_buffer_size = 1 << 18;

/// One report file open for writing.  The first failed write is remembered, so
/// that a report that did not reach the disk whole is never installed.
struct report_file {
    file_descriptor fd = no_file;
    bool failed = false;
    std::size_t buffered = 0;
    std::unique_ptr<char[]> buffer;  // report_buffer_size bytes

    report_file() = default;
    report_file(const report_file&) = delete;
    report_file& operator=(const report_file&) = delete;
    ~report_file();
};

/// The plain (.ASC) and the coloured (.ANS) report of one report kind.
struct report_pair {
    report_file plain;
    report_file coloured;
};

/// Creates `name` anew for writing (create_new_file).  False when it cannot be created.
bool create_report_file(report_file& file, const char* name);

/// Makes an open file the report's, as create_report_file does with the file it creates.
void attach_report_file(report_file& file, file_descriptor fd);

/// Writes `length` bytes of text, each "\n" as CR LF.
void write_report_text(report_file& file, const char* text, std::size_t length);

/// The line buffer shared by every line of the page and of the call rows.
extern char line_buffer[line_buffer_size];

/// Writes the `length` bytes formatted into line_buffer and keeps them for
/// write_report_line_again.  A cut line (`length` of line_buffer_size or
/// more) fails the file.
void write_line_buffer(report_file& file, std::size_t length);

/// Formats one line (or, for a title, a group of lines) into the line buffer
/// and writes it.  A line that does not fit the buffer fails the file.
void write_report_line(report_file& file, const line_format& format, std::initializer_list<format_arg> args);

/// The same for a format fixed at compile time, whose every line fits the buffer.
template <const line_format& format, typename... Args>
void write_report_line(report_file& file, const Args&... args)
{
    write_line_buffer(file, format_fixed_line<format>(line_buffer, args...));
}

/// Writes the line last formatted by write_report_line once more, to another file.
void write_report_line_again(report_file& file);

/// Hands everything written so far to the system.  False when this or any earlier write failed.
bool flush_report_file(report_file& file);

/// Flushes, syncs to disk and closes.  False when this or any earlier write failed.
bool close_report_file(report_file& file);

/// Closes a report that is given up, whatever it holds.
void abandon_report_file(report_file& file);

#endif
