// Implementation details: every line is formatted into one buffer of
// log_line_size bytes by appending its pieces, each cut at the buffer's end
// rather than overrunning it, so that a long path shortens its line and
// never loses it.  The words come from the tables of messages.h, found by
// the value they name.  In a line that holds a path, every control
// character becomes "?" before the line is sent (log_text.h), so that a name
// planted in a directory can neither forge a line nor steer the terminal of
// whoever reads the log.  A line the log does not take is not retried: the
// status still tells the job what happened.
#include "run_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "call_record.h"
#include "messages.h"
#include "kind_table.h"
#include "log_text.h"
#include "run_lock.h"
#include "signals.h"
#include "system_log.h"

namespace {

// Appends to `line` what `format` gives; cut at the end of the buffer.
void append(char (&line)[log_line_size], const char* format, ...)
{
    // At most 1023 bytes are used, so vsnprintf has room for at least the terminator. With 1020
    // used, three more characters fit and the rest is dropped.
    std::size_t used = std::strlen(line);
    std::va_list args;
    va_start(args, format);
    (void)std::vsnprintf(line + used, sizeof line - used, format, args);
    va_end(args);
}

// The row of each step is the one at its value (messages.h).
const char* step_words(failure_step step)
{
    return step_texts[static_cast<std::size_t>(step)].text;
}

// Likewise for each file type.
const char* file_type_words(file_type type)
{
    return file_type_texts[static_cast<std::size_t>(type)].text;
}

// The row of each cause is the one at its value (messages.h).
void format_cause(const failure& f, char (&cause)[log_line_size])
{
    cause[0] = '\0';
    const cause_text& row = cause_texts[static_cast<std::size_t>(f.cause)];
    switch (row.argument) {
    case cause_argument::error:
        append(cause, row.format, f.error != 0 ? std::strerror(f.error) : "unknown error");
        break;
    case cause_argument::none:
        append(cause, "%s", row.format);
        break;
    case cause_argument::file_type:
        append(cause, row.format, file_type_words(f.type));
        break;
    case cause_argument::lock_seconds:
        append(cause, row.format, lock_wait_seconds);
        break;
    case cause_argument::log_bytes:
        append(cause, row.format, static_cast<unsigned long long>(call_log_bound));
        break;
    }
}

void format_consequence(int kind, int next_kind, const failure& f, char (&consequence)[log_line_size])
{
    consequence[0] = '\0';
    // The order of the tests matters. When kind 4 fails before its rename and kind 5 is next, the
    // line names kind 4; when the rename itself fails without report_replaced, it names kind 5.
    // Kind 0 is tested before `last`, so a failure outside any kind gives kept_all even with no
    // next kind.
    bool last = next_kind == 0;
    // A rename may have installed the plain report of the kind already.
    if (f.step == failure_step::rename && f.cause == failure_cause::report_replaced && last)
        append(consequence, replaced_last_report, kind_name(kind));
    else if (f.step == failure_step::rename && f.cause == failure_cause::report_replaced)
        append(consequence, replaced_report, kind_name(kind), kind_name(next_kind));
    else if (f.step == failure_step::rename && last)
        append(consequence, "%s", kept_after_last_rename);
    else if (f.step == failure_step::rename)
        append(consequence, kept_after_rename, kind_name(next_kind));
    else if (kind == 0)
        append(consequence, "%s", kept_all);
    else if (last)
        append(consequence, kept_last_kind, kind_name(kind));
    else
        append(consequence, kept_from_kind, kind_name(kind));
}

}  // namespace

const char* kind_name(int kind)
{
    return kind_numbered(kind).name;
}

void format_failure_line(const failure& f, int next_kind, char (&line)[log_line_size])
{
    char cause[log_line_size];
    char consequence[log_line_size];
    format_cause(f, cause);
    format_consequence(f.kind, next_kind, f, consequence);
    line[0] = '\0';
    if (f.file[0] != '\0')
        append(line, failure_line, f.file, step_words(f.step), cause, consequence);
    else
        append(line, failure_line_without_file, step_words(f.step), cause, consequence);
    // Done on the joined line, so that the file name and the cause are both covered.
    show_control_bytes(line);
}

void format_signal_line(int signal_number, int kind, char (&line)[log_line_size])
{
    char name[32];
    signal_name(signal_number, name);
    line[0] = '\0';
    if (kind != 0)
        append(line, signal_line, name, kind_name(kind));
    else
        append(line, signal_line_between_kinds, name);
}

void log_failure(const run_end_claim& /*claimed*/, const failure& f, int next_kind)
{
    char line[log_line_size];
    format_failure_line(f, next_kind, line);
    // A line the log does not take is lost; the status still tells.
    (void)write_system_log(log_priority::error, log_ident, line);
}

void log_waiting(const char* path)
{
    char line[log_line_size] = {};
    append(line, waiting_line, path);
    show_control_bytes(line);
    // A line the log does not take is lost; the status still tells.
    (void)write_system_log(log_priority::notice, log_ident, line);
}

void add_missing_log(missing_logs& missing, int kind, const char* directory, const char* name)
{
    missing.directory = directory;
    if (missing.count < static_cast<int>(std::size(missing.kinds))) {
        missing.kinds[missing.count] = kind;
        missing.logs[missing.count] = name;
        ++missing.count;
    }
}

void format_missing_logs_line(const missing_logs& missing, char (&line)[log_line_size])
{
    char names[log_line_size] = {};
    char kinds[log_line_size] = {};
    for (int i = 0; i < missing.count; ++i) {
        bool seen = false;
        for (int j = 0; j < i; ++j)
            seen = seen || std::strcmp(missing.logs[j], missing.logs[i]) == 0;
        if (!seen)
            append(names, "%s%s%s", names[0] ? ", " : "", missing.directory, missing.logs[i]);
        const char* separator = i == 0 ? "" : i == missing.count - 1 ? " and " : ", ";
        append(kinds, "%s%s", separator, kind_name(missing.kinds[i]));
    }
    line[0] = '\0';
    append(line, missing_logs_line, names, kinds);
    show_control_bytes(line);
}

void log_missing_logs(const run_end_claim& /*claimed*/, const missing_logs& missing)
{
    if (missing.count == 0)
        return;
    char line[log_line_size];
    format_missing_logs_line(missing, line);
    // A line the log does not take is lost; the status still tells.
    (void)write_system_log(log_priority::notice, log_ident, line);
}
