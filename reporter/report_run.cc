// The run of tabrik: options, configuration, the report kinds in order, the exit status.
//
// Implementation details: how a report is installed.  A kind whose call log
// exists first takes the run's lock on the report directory (once per run,
// held until the run ends), so that no other run writes there meanwhile.  Its
// report pair is written under the temporary names, each created anew; each
// file is flushed, synced and closed, and any failure of these removes both
// temporary files and ends the run with status 1, the previous reports of
// this and every later kind untouched.  Only then is the plain, then the
// coloured file renamed over its final name: a rename replaces its target in
// one step, so a reader finds the old report or the new one.  A failed rename
// is tried again, up to rename_attempts in all (temporary_pair.h); after
// that the run gives up with status 1 and the temporary file stays.  Last,
// the directory is synced, so that the new names survive a power cut once
// the run has reported success.
//
// The kinds are written by period (period_schedule.h), the three periods at
// once, while the run installs the kinds strictly in their order 1 to 6:
// kind k is renamed only when every kind before it is installed or skipped.
// At the first failure the later kinds are cancelled at once by the thread
// that meets it, the workers are joined, and the temporary files of every
// later kind are removed, so the outcome is that of a run that wrote the
// kinds one after the other.  A failure of an incoming kind thus leaves the
// outgoing kinds of the later periods to be written and installed.
//
// The date is read before the signals' thread starts, the configuration
// after it: reading the date changes the process's environment, which that
// thread's line reads (local_date.h).  Nothing is said before the run has
// claimed its end (run_end.h), and the lock is given back before anything
// is said.
//
// Signals: SIGTERM, SIGINT and SIGHUP are taken by a thread of their own,
// which claims the end of the run (run_end.h), removes the temporary files
// of every kind in flight (temporary_pair.cc), gives the lock back, logs its
// one line and ends the process with status 1; it keeps the registry's mutex
// under which temporary files are created until then, so none appears after
// it has looked, and a period not begun by then is never begun.
#include "report_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "file_lookup.h"
#include "file_size_signal.h"
#include "messages.h"
#include "period_schedule.h"
#include "report_kind.h"
#include "run_end.h"
#include "run_log.h"
#include "signals.h"
#include "system_log.h"
#include "temporary_pair.h"
#include "today.h"

namespace {

// The signal path: the temporary files go first, then the line that says
// why.  A signal that comes once the run has claimed its own end changes
// nothing: that run ends by itself in a moment.
void end_by_signal(int signal_number)
{
    if (!claim_end_for_signal())
        sleep_for_ever();
    silence_others();
    int kind = remove_temporaries_in_flight();
    release_run_lock_for_signal();
    char line[log_line_size];
    format_signal_line(signal_number, kind, line);
    // A line the log does not take is lost; the status still tells.
    (void)write_system_log(log_priority::error, log_ident, line);
}

// The kinds of a run, in their order, and the schedule that writes them.
struct run_jobs {
    // Before the jobs, whose pairs are given up through the report directory.
    directory logs;  // opened once, before the first kind
    run_lock lock;
    kind_job jobs[report_kind_count];
    std::size_t count = 0;
    // After the jobs, which its workers write until they are joined.
    period_schedule schedule;
};

// Forms the names of every kind of the table and takes those that `options`
// leave in; fails when a name does not fit its buffer.
failure form_jobs(run_jobs& run, const run_settings& settings, const run_date& date, const run_options& options)
{
    for (const report_kind& kind : report_kinds) {
        kind_job& job = run.jobs[run.count];
        // A name that does not fit its buffer is refused like the setting that makes it so.
        if (!form_kind_files(kind, settings, date, job.files))
            return own_failure(failure_step::form_name, nullptr, failure_cause::too_long);
        job.kind = &kind;
        if (!is_suppressed(kind, options))
            ++run.count;
    }
    return {};
}

// Installs the written kinds in order; the failure of the first kind that
// fails, which ends it.
failure install_in_order(run_jobs& run)
{
    period_buffers buffers;
    for (std::size_t i = 0; i < run.count; ++i) {
        kind_job& job = run.jobs[i];
        wait_for_kind(run.schedule, job, buffers);
        failure f;
        // A kind is cancelled only after an earlier kind failed, which has ended the loop already.
        if (job.outcome == kind_outcome::failed)
            f = job.error;
        else if (job.outcome == kind_outcome::written && (f = install_temporary_pair(job.temporary)))
            f.kind = job.kind->number;
        if (f) {
            cancel_kinds_after(run.schedule, job.kind->number);
            return f;
        }
    }
    return {};
}

// The kinds skipped for want of their call log, for the system log.
void log_skipped_kinds(const run_end_claim& claimed, const run_jobs& run)
{
    missing_logs missing;
    for (std::size_t i = 0; i < run.count; ++i) {
        const kind_job& job = run.jobs[i];
        if (job.outcome == kind_outcome::skipped)
            add_missing_log(missing, job.kind->number, run.logs.path, job.files.call_log);
    }
    log_missing_logs(claimed, missing);
}

// The kind that `run` would have written after kind `kind`; 0 for none.
int next_kind_of(const run_jobs& run, int kind)
{
    for (std::size_t i = 0; i + 1 < run.count; ++i)
        if (run.jobs[i].kind->number == kind)
            return run.jobs[i + 1].kind->number;
    return 0;
}

// The end of a run in its own thread, `run` once its kinds were tried:
// nothing is said before the run has claimed its end, and the lock goes
// before anything is said, so that a stalled system log never holds up the
// next run.
int end_run(int status, const char* message, const failure& f, run_jobs* run = nullptr)
{
    const run_end_claim claimed = claim_end_for_run();
    if (run) {
        release_run_lock(run->lock);
        log_skipped_kinds(claimed, *run);
    }
    if (message)
        (void)std::fputs(message, stdout);
    if (f)
        log_failure(claimed, f, run ? next_kind_of(*run, f.kind) : 0);
    return status;
}

// After kind `failed` failed: the temporary files of every later kind written go.
void remove_later_temporaries(run_jobs& run, int failed)
{
    for (std::size_t i = 0; i < run.count; ++i)
        if (run.jobs[i].kind->number > failed)
            discard_temporary_pair(run.jobs[i].temporary);
}

void say_waiting(const char* path)
{
    say_while_running(log_waiting, path);
}

}  // namespace

run_options read_options(int argc, const char* const* argv)
{
    run_options options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-j") || !std::strcmp(a, "-J") || !std::strcmp(a, "-y") || !std::strcmp(a, "-Y"))
            options.no_yearly = true;
        if (!std::strcmp(a, "-m") || !std::strcmp(a, "-M"))
            options.no_monthly = true;
    }
    return options;
}

bool is_suppressed(const report_kind& kind, const run_options& options)
{
    return (kind.period == report_period::year && options.no_yearly) ||
           (kind.period == report_period::month && options.no_monthly);
}

int run_tabrik(int argc, const char* const* argv)
{
    ignore_file_size_signal();
    // Before the signals' thread, whose line reads the local time: the date
    // is read in the system's own time zone, which changes the environment
    // (local_date.h).  Its failure is told where a run without one would
    // need the date.
    run_date date{};
    failure dated = read_local_date(date.day, date.month, date.year);
    try {
        catch_termination(end_by_signal, status_failed);
    } catch (const std::bad_alloc&) {
        // No memory for the signals' thread: nothing is written yet.
        return end_run(status_failed, nullptr, system_failure(failure_step::allocate, nullptr, ENOMEM));
    }
    run_options options = read_options(argc, argv);
    run_settings settings;
    if (failure f = read_configuration(configuration_name, settings))
        return end_run(status_failed, f.cause == failure_cause::too_long ? long_setting_message
                                                                         : missing_configuration_message, f);
    if (dated)
        return end_run(status_failed, nullptr, dated);
    run_jobs run;
    if (failure f = form_jobs(run, settings, date, options))
        return end_run(status_failed, long_setting_message, f);
    // Opened once, so that every call log is read from the directory judged
    // here; and a mistyped or unmounted log directory would else pass every
    // night as a run without call logs.
    if (failure f = open_log_directory(settings.log_directory, run.logs))
        return end_run(status_failed, nullptr, f);
    prepare_run_lock(run.lock, settings.report_directory, say_waiting);
    start_schedule(run.schedule, run.jobs, run.count, period_context{&settings, &date, &run.logs, &run.lock});
    failure failed = install_in_order(run);
    join_workers(run.schedule);
    if (failed)
        remove_later_temporaries(run, failed.kind);
    return end_run(failed ? status_failed : status_complete, nullptr, failed, &run);
}
