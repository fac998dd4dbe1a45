// Report files: written as bytes with CR LF line ends, synced before they count as written.
#ifndef TABRIK_REPORT_FILE_H
#define TABRIK_REPORT_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "failure.h"
#include "files.h"
#include "forward_line.h"

/// Size of the line buffer in which a title or total line is formatted.
constexpr std::size_t line_buffer_size = 255;

/// Bytes a report file gathers before it hands them to the system.
constexpr std::size_t report_buffer_size = 1 << 17;

/// Bytes after which the system is asked to start writing a report out.
constexpr std::uint64_t write_back_step = 1 << 20;

/// One report file open for writing.  Its first failure is kept, so that a
/// report that did not reach the disk whole is never installed.
struct report_file {
    unique_fd fd;
    char name[failure_file_size] = {};  // its path, for a failure
    failure error;                     // the first failure of a write to it
    std::size_t buffered = 0;          // bytes in the buffer
    std::uint64_t written = 0;         // bytes handed to the system
    std::uint64_t written_back = 0;    // of which write-back was asked for
    std::unique_ptr<char[]> buffer;    // report_buffer_size bytes
};

/// The plain (.ASC) and the coloured (.ANS) report of one report kind.
struct report_pair {
    report_file plain;
    report_file coloured;
};

/// Gives the report its buffer unless it has one; fails (step allocate,
/// ENOMEM) when there is no memory for it.  `name` is the file it is for.
failure allocate_report_file(report_file& file, const char* name);

/// Makes the new, empty file `fd`, whose path is `name`, the report's; the
/// report must have its buffer.
void attach_report_file(report_file& file, unique_fd fd, const char* name);

/// Keeps `f` as the file's failure unless it has one already.
void fail_report_file(report_file& file, const failure& f);

/// Hands the buffer to the system; the file's first failure, if any.
const failure& flush_report_file(report_file& file);

/// Room for `length` bytes (at most report_buffer_size) at the end of the
/// buffer; the caller puts them there and then calls commit_report_bytes.
inline char* reserve_report_bytes(report_file& file, std::size_t length)
{
    if (length > report_buffer_size - file.buffered)
        (void)flush_report_file(file);  // a failure stays with the file
    return file.buffer.get() + file.buffered;
}

/// Counts `length` bytes put where reserve_report_bytes pointed.
inline void commit_report_bytes(report_file& file, std::size_t length)
{
    file.buffered += length;
}

/// Writes `text`, each "\n" as CR LF.
void write_report_text(report_file& file, std::string_view text);

/// Formats one page line (or, for a title, a group of lines) into `line` with
/// vsnprintf from a fixed printf format whose every line fits the buffer;
/// returns its length.
std::size_t format_page_line(char (&line)[line_buffer_size], const char* format, ...);

/// Writes one line of a format fixed at compile time, its conversions rendered already.
template <const line_format& format>
void write_rendered_line(report_file& file, const rendered_conversion* rendered)
{
    static_assert(format.longest + line_slack <= report_buffer_size);
    char* out = reserve_report_bytes(file, format.longest + line_slack);
    commit_report_bytes(file, put_line<format>(out, rendered));
}

/// Flushes, syncs to disk and closes; the file's first failure, if any.
failure close_report_file(report_file& file);

/// Closes a report that is given up, whatever it holds.
void close_unfinished_report_file(report_file& file);

#endif
