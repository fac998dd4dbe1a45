// Report files: written as bytes with CR LF line ends, synced before they count as written.
#ifndef TABRIK_REPORT_FILE_H
#define TABRIK_REPORT_FILE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "line_format.h"
#include "platform.h"

/// Size of the line buffer in which a title or total line is formatted.
constexpr std::size_t line_buffer_size = 255;

/// Bytes a report file gathers before it hands them to the system.
constexpr std::size_t report_buffer_size = 1 << 17;

/// Bytes after which the system is asked to start writing a report out.
constexpr std::uint64_t write_back_step = 1 << 20;

/// One report file open for writing.  The first failed write is remembered, so
/// that a report that did not reach the disk whole is never installed.
struct report_file {
    file_descriptor fd = no_file;
    bool failed = false;
    std::size_t buffered = 0;                 // bytes in the buffer
    std::uint64_t written = 0;                // bytes handed to the system
    std::uint64_t written_back = 0;           // of which write-back was asked for
    const std::atomic<bool>* cancel = nullptr;  // when set and true, the file fails at its next flush
    std::unique_ptr<char[]> buffer;           // report_buffer_size bytes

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

/// Hands the buffer to the system.  A failure, or a cancel, fails the file.
void drain_report_file(report_file& file);

/// Room for `length` bytes (at most report_buffer_size) at the end of the
/// buffer; the caller puts them there and then calls commit_report_bytes.
inline char* reserve_report_bytes(report_file& file, std::size_t length)
{
    if (length > report_buffer_size - file.buffered)
        drain_report_file(file);
    return file.buffer.get() + file.buffered;
}

/// Counts `length` bytes put where reserve_report_bytes pointed.
inline void commit_report_bytes(report_file& file, std::size_t length)
{
    file.buffered += length;
}

/// Writes `length` bytes as they are.
void write_report_bytes(report_file& file, const char* bytes, std::size_t length);

/// Writes `length` bytes of text, each "\n" as CR LF.
void write_report_text(report_file& file, const char* text, std::size_t length);

/// Formats one page line (or, for a title, a group of lines) into `line` with
/// vsnprintf from a fixed printf format.  Returns its length, or
/// line_buffer_size when it does not fit.
std::size_t format_page_line(char (&line)[line_buffer_size], const char* format, ...);

/// Writes a line of format_page_line, each "\n" as CR LF.  A line cut to fit
/// the line buffer would be a corrupt report: it fails the file.
void write_page_line(report_file& file, const char* line, std::size_t length);

/// Writes one line of a format fixed at compile time, its conversions rendered already.
template <const line_format& format>
void write_rendered_line(report_file& file, const rendered_conversion* rendered)
{
    static_assert(format.longest + line_slack <= report_buffer_size);
    char* out = reserve_report_bytes(file, format.longest + line_slack);
    commit_report_bytes(file, put_line<format>(out, rendered));
}

/// Hands everything written so far to the system.  False when this or any earlier write failed.
bool flush_report_file(report_file& file);

/// Flushes, syncs to disk and closes.  False when this or any earlier write failed.
bool close_report_file(report_file& file);

/// Closes a report that is given up, whatever it holds.
void abandon_report_file(report_file& file);

#endif
