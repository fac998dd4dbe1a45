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

/// Writes a line formatted into a buffer of line_buffer_size bytes, whose
/// whole text was `length` bytes long.  A line cut to fit the buffer (`length`
/// of line_buffer_size or more) would be a corrupt report: it fails the file.
void write_formatted_line(report_file& file, const char* line, std::size_t length);

/// Formats one line (or, for a title, a group of lines) and writes it.
void write_report_line(report_file& file, const line_format& format, std::initializer_list<format_arg> args);

/// The same for a format fixed at compile time, whose every line fits the buffer.
template <const line_format& format, typename... Args>
void write_report_line(report_file& file, const Args&... args)
{
    char line[line_buffer_size];
    write_formatted_line(file, line, format_fixed_line<format>(line, args...));
}

/// Hands everything written so far to the system.  False when this or any earlier write failed.
bool flush_report_file(report_file& file);

/// Flushes, syncs to disk and closes.  False when this or any earlier write failed.
bool close_report_file(report_file& file);

/// Closes a report that is given up, whatever it holds.
void abandon_report_file(report_file& file);

#endif
