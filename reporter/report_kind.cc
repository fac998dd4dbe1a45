#include "report_kind.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "call_rows.h"
#include "file_lookup.h"
#include "report_page.h"

namespace {

// Formats a name; false when it would not fit its buffer.  The formats reach
// vsnprintf unchanged, so the compiler does not rewrite their conversions.
bool format_file_name(char (&name)[name_size], const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(name, name_size, format, args);
    va_end(args);
    return n >= 0 && static_cast<std::size_t>(n) < name_size;
}

// Head, one call row pair for each call of the kind's direction, foot: the
// whole pair written, synced and closed, and the call log closed.
failure write_report_pair(const report_kind& kind, const run_settings& settings, const run_date& date,
                          report_pair& pair, call_log& log, const std::atomic<bool>& cancel, written_pair& kept)
{
    write_page_head(kind, settings.system_name, date, pair);
    std::uint32_t calls = 0;
    std::uint32_t records = 0;
    decoded_call call;
    failure read_failure;
    while (std::optional<call_record_bytes> record = read_call_record(log, read_failure)) {
        if (++records % records_between_cancel_checks == 0 && cancel.load(std::memory_order_relaxed))
            return own_failure(failure_step::cancel, nullptr, failure_cause::system);
        if (record_direction(*record) != kind.direction)
            continue;
        ++calls;
        decode_call_record(*record, call);
        write_call_row_pair(call, pair);
        if (pair.plain.error || pair.coloured.error)
            break;  // the kind has failed: the rest need not be written
    }
    // A read error, or a failed close, means the report may lack calls.
    if (read_failure)
        return read_failure;
    if (failure closed = close_call_log(log))
        return closed;
    write_page_foot(calls, pair);
    return close_temporary_pair(pair, kept);
}

}  // namespace

bool form_kind_files(const report_kind& kind, const run_settings& settings, const run_date& date,
                     kind_files& files)
{
    const char* reports = settings.report_directory;
    return format_file_name(files.call_log, kind.call_log, settings.log_directory, date.year, date.month,
                            date.day) &&
           format_file_name(files.plain_temporary, "%s%s", reports, kind.plain_temporary) &&
           format_file_name(files.coloured_temporary, "%s%s", reports, kind.coloured_temporary) &&
           format_file_name(files.plain_final, "%s%s", reports, kind.plain_final) &&
           format_file_name(files.coloured_final, "%s%s", reports, kind.coloured_final);
}

failure process_report_kind(const report_kind& kind, const kind_files& files, const run_settings& settings,
                            const run_date& date, const directory& logs, run_lock& lock, report_pair& pair,
                            call_log& log, const std::atomic<bool>& cancel, written_pair& kept, bool& written)
{
    written = false;
    unique_fd log_fd;
    std::uint64_t log_size = 0;
    // The name in the log directory, which is the start of the whole name.
    const char* log_name = files.call_log + std::strlen(settings.log_directory);
    failure f = open_ignoring_case(logs, log_name, log_fd, log_size);
    if (is_missing(f))
        return {};  // the kind is skipped: its reports stay as they are
    // Every buffer is there before the first temporary file, so that a
    // shortage of memory leaves nothing behind.
    if (!f)
        f = allocate_call_log(log, files.call_log);
    if (!f)
        f = allocate_report_file(pair.plain, files.plain_temporary);
    if (!f)
        f = allocate_report_file(pair.coloured, files.coloured_temporary);
    if (!f)
        attach_call_log(log, std::move(log_fd), files.call_log, log_size);
    bool created = false;
    if (!f)
        f = hold_run_lock(lock);
    if (!f)
        created = !(f = create_temporary_pair(kind, files, lock.reports, pair));
    if (!f)
        f = write_report_pair(kind, settings, date, pair, log, cancel, kept);
    if (f) {
        // The one way out of a failed kind: nothing of it is installed.
        log.fd.reset();  // given up, or closed already
        kept.plain.reset();
        kept.coloured.reset();
        if (created)
            discard_temporary_pair(kind, lock.reports, pair);
        f.kind = kind.number;
        return f;
    }
    written = true;  // the run installs it, or removes it
    return {};
}
