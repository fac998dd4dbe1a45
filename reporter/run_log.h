// The lines a run writes to the system log: why it failed, that it waits,
// which call logs it did not find.
#ifndef TABRIK_RUN_LOG_H
#define TABRIK_RUN_LOG_H

#include "failure.h"
#include "kind_table.h"
#include "run_end.h"
#include "system_log.h"

/// The name of report kind 1-6 (OUTY ... IND).
const char* kind_name(int kind);

/// Formats the line that names the cause of `f`: what failed, on which file,
/// and why, and what that leaves, `next_kind` being the kind this run would
/// have written after f.kind (0: none).  Control bytes are shown as "?".
void format_failure_line(const failure& f, int next_kind, char (&line)[log_line_size]);

/// Formats the line of a run ended by `signal_number` while kind `kind` (or
/// none, 0) was written.
void format_signal_line(int signal_number, int kind, char (&line)[log_line_size]);

/// Writes `f`'s line at priority error: a line of the run's end, once it has claimed it.
void log_failure(const run_end_claim& claimed, const failure& f, int next_kind);

/// Writes the line of a run that starts to wait for the lock file `path`, at
/// priority notice: a line said while the run goes on, so through
/// say_while_running (run_end.h).
void log_waiting(const char* path);

/// The kinds skipped for want of their call log, for one line at priority notice.
struct missing_logs {
    int kinds[report_kind_count] = {};         // in the order of the run
    const char* logs[report_kind_count] = {};  // the name looked for, of each, in `directory`
    const char* directory = "";
    int count = 0;
};

/// Adds kind `kind`, skipped for want of the call log `name` in
/// `directory`; both must outlast `missing`, and every kind's log is in the
/// same directory.
void add_missing_log(missing_logs& missing, int kind, const char* directory, const char* name);

/// Formats the line of `missing`: each name looked for, once, then the kinds.
void format_missing_logs_line(const missing_logs& missing, char (&line)[log_line_size]);

/// Writes the line of `missing`, unless it holds no kind: a line of the
/// run's end, once it has claimed it.
void log_missing_logs(const run_end_claim& claimed, const missing_logs& missing);

#endif
