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
// is tried twice more; after that the run gives up with status 1 and the
// temporary file stays.  Last, the directory is synced, so that the new names
// survive a power cut once the run has reported success.
//
// The two kinds of a period read the same call log, so a worker thread
// takes a period and writes both of its kinds from one pass over the log
// (report_kind.cc); the three periods are written at once, while the run
// installs the kinds strictly in their order 1 to 6: kind k is renamed only
// when every kind before it is installed or skipped.  At the first failure
// the later kinds are cancelled at once by the thread that meets it (each
// looks at its flag every thousand records), the workers are joined, and the
// temporary files of every later kind are removed, so the outcome is that of
// a run that wrote the kinds one after the other.  A failure of an incoming
// kind thus leaves the outgoing kinds of the later periods to be written and
// installed.  A worker that cannot be started leaves its periods to the run
// itself.
//
// Signals: SIGTERM, SIGINT and SIGHUP are taken by a thread of their own,
// which claims the end of the run (run_end.h), removes the temporary files
// of every kind in flight (temporary_pair.cc), gives the lock back, logs its
// one line and ends the process with status 1; it keeps the registry's mutex
// under which temporary files are created until then, so none appears after
// it has looked, and a period not begun by then is never begun.
#include "report_run.h"

#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "file_lookup.h"
#include "file_size_signal.h"
#include "messages.h"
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

// One kind of the run, written by a worker (or the run itself) with the
// other kind of its period, and installed by the run.
struct period_job;
struct kind_job {
    const report_kind* kind = nullptr;
    kind_files files;
    period_job* period = nullptr;  // whose pass over the call log writes it
    bool done = false;
    bool log_missing = false;  // skipped for want of its call log
    temporary_pair temporary;  // the pair written, until installed
    failure error;
    // Set once an earlier kind has failed: this one is never installed, and stops soon.
    std::atomic<bool> cancelled{false};
};

// The kinds of one period, which one pass over its call log writes.
struct period_job {
    kind_job* kinds[kinds_per_period] = {};
    std::size_t count = 0;
    bool taken = false;  // by a worker, or by the run itself
};

// The kinds of a run, in their order, and its periods.
struct run_jobs {
    // Before the jobs, whose pairs are given up through the report directory.
    directory logs;  // opened once, before the first kind
    run_lock lock;
    kind_job jobs[report_kind_count];
    std::size_t count = 0;
    period_job periods[report_kind_count / kinds_per_period];
    std::size_t period_count = 0;
    std::mutex mutex;                  // guards `taken`, `done` and `error` of each job
    std::condition_variable finished;  // a job is done
    const run_settings* settings = nullptr;
    const run_date* date = nullptr;
};

// Gathers the kinds of the run by period: the outgoing kind of each period first.
void group_by_period(run_jobs& run)
{
    for (std::size_t i = 0; i < run.count; ++i) {
        kind_job& job = run.jobs[i];
        period_job* period = nullptr;
        for (std::size_t p = 0; p < run.period_count && !period; ++p)
            if (run.periods[p].kinds[0]->kind->period == job.kind->period)
                period = &run.periods[p];
        if (!period)
            period = &run.periods[run.period_count++];
        period->kinds[period->count++] = &job;
        job.period = period;
    }
}

// Cancels every kind after kind `failed`, at once, so that the later kinds
// stop without waiting until the run's own thread is scheduled to see it.  A
// failure never cancels a kind before it, which may still be installed.
void cancel_later_jobs(run_jobs& run, int failed)
{
    for (std::size_t i = 0; i < run.count; ++i)
        if (run.jobs[i].kind->number > failed)
            run.jobs[i].cancelled = true;
}

void on_kind_failed(void* context, int kind)
{
    cancel_later_jobs(*static_cast<run_jobs*>(context), kind);
}

// Takes `period` unless it is taken already or every kind of it is cancelled.
bool take_period(run_jobs& run, period_job& period)
{
    std::lock_guard<std::mutex> guard(run.mutex);
    if (period.taken)
        return false;
    bool wanted = false;
    for (std::size_t i = 0; i < period.count; ++i)
        wanted = wanted || !period.kinds[i]->cancelled.load();
    if (!wanted)
        return false;
    period.taken = true;
    return true;
}

// Takes the first period not taken yet; nullptr when there is none.
period_job* take_next_period(run_jobs& run)
{
    for (std::size_t i = 0; i < run.period_count; ++i)
        if (take_period(run, run.periods[i]))
            return &run.periods[i];
    return nullptr;
}

// Writes one period with buffers of the thread that does it.
void do_period(run_jobs& run, period_job& period, period_buffers& buffers)
{
    // Once the signal path has the end, no period is begun: its call log stays unopened.
    if (signal_is_ending())
        wait_for_signal_end();
    kind_writing kinds[kinds_per_period];
    for (std::size_t i = 0; i < period.count; ++i) {
        kind_job& job = *period.kinds[i];
        kinds[i].kind = job.kind;
        kinds[i].files = &job.files;
        kinds[i].cancel = &job.cancelled;
        kinds[i].temporary = &job.temporary;
    }
    process_report_kinds(kinds, period.count, *run.settings, *run.date, run.logs, run.lock, buffers,
                         kind_failure_hook{on_kind_failed, &run});
    bool missing[kinds_per_period];
    for (std::size_t i = 0; i < period.count; ++i)
        missing[i] = !kinds[i].result && !has_files(period.kinds[i]->temporary);
    std::lock_guard<std::mutex> guard(run.mutex);
    for (std::size_t i = 0; i < period.count; ++i) {
        kind_job& job = *period.kinds[i];
        job.log_missing = missing[i];
        job.error = kinds[i].result;
        job.done = true;
    }
    run.finished.notify_all();
}

void work(run_jobs& run)
{
    // Every piece of writing state is the worker's own.
    period_buffers buffers;
    while (period_job* period = take_next_period(run))
        do_period(run, *period, buffers);
}

// Waits until `job` is done; if no worker has taken its period, does it here.
void finish_job(run_jobs& run, kind_job& job, period_buffers& buffers)
{
    if (take_period(run, *job.period))
        do_period(run, *job.period, buffers);
    std::unique_lock<std::mutex> guard(run.mutex);
    run.finished.wait(guard, [&] { return job.done; });
}

// Installs the written kinds in order; the failure of the first kind that
// fails, which ends it.
failure install_in_order(run_jobs& run)
{
    period_buffers buffers;
    for (std::size_t i = 0; i < run.count; ++i) {
        kind_job& job = run.jobs[i];
        finish_job(run, job, buffers);
        failure f = job.error;
        if (!f && has_files(job.temporary)) {
            f = install_temporary_pair(job.temporary);
            f.kind = f ? job.kind->number : 0;
        }
        if (f) {
            cancel_later_jobs(run, job.kind->number);
            return f;
        }
    }
    return {};
}

// The kinds skipped for want of their call log, for the system log.
void log_skipped_kinds(const run_jobs& run)
{
    missing_logs missing;
    for (std::size_t i = 0; i < run.count; ++i) {
        const kind_job& job = run.jobs[i];
        if (job.done && job.log_missing)
            add_missing_log(missing, job.kind->number, job.files.call_log);
    }
    log_missing_logs(missing);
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
    claim_end_for_run();
    if (run) {
        run->lock.lock.reset();
        log_skipped_kinds(*run);
    }
    if (message)
        (void)std::fputs(message, stdout);
    if (f)
        log_failure(f, run ? next_kind_of(*run, f.kind) : 0);
    return status;
}

// After kind `failed` failed: the temporary files of every later kind written go.
void remove_later_temporaries(run_jobs& run, int failed)
{
    for (std::size_t i = 0; i < run.count; ++i)
        if (run.jobs[i].kind->number > failed)
            discard_temporary_pair(run.jobs[i].temporary);
}

// Starts as many workers as the system lets it; the run writes what no worker takes.
void start_workers(run_jobs& run, std::thread (&workers)[report_workers])
{
    for (std::thread& worker : workers) {
        try {
            worker = std::thread(work, std::ref(run));
        } catch (const std::system_error&) {
            return;
        } catch (const std::bad_alloc&) {
            return;
        }
    }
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
    try {
        catch_termination(end_by_signal, status_failed);
    } catch (const std::bad_alloc&) {
        // No memory for the signals' thread: nothing is written yet.
        return end_run(status_failed, nullptr, system_failure(failure_step::allocate, nullptr, ENOMEM));
    }
    run_options options = read_options(argc, argv);
    run_settings settings;
    failure configured = read_configuration(configuration_name, settings);
    if (configured && configured.cause != failure_cause::too_long)
        return end_run(status_failed, missing_configuration_message, configured);
    run_date date{};
    run_jobs run;
    if (!configured) {
        if ((configured = read_local_date(date.day, date.month, date.year)))
            return end_run(status_failed, nullptr, configured);
        // A name that does not fit its buffer is refused like the setting that makes it so.
        for (const report_kind& kind : report_kinds) {
            kind_job& job = run.jobs[run.count];
            if (!form_kind_files(kind, settings, date, job.files)) {
                configured = own_failure(failure_step::form_name, nullptr, failure_cause::too_long);
                break;
            }
            job.kind = &kind;
            if (!is_suppressed(kind, options))
                ++run.count;
        }
    }
    if (configured)
        return end_run(status_failed, long_setting_message, configured);
    // Opened once, so that every call log is read from the directory judged
    // here; and a mistyped or unmounted log directory would else pass every
    // night as a run without call logs.
    if (failure f = open_log_directory(settings.log_directory, run.logs))
        return end_run(status_failed, nullptr, f);

    run.settings = &settings;
    run.date = &date;
    run.lock.reports.path = settings.report_directory;
    run.lock.waiting = [](const char* path) { say_while_running(log_waiting, path); };
    group_by_period(run);
    std::thread workers[report_workers];
    start_workers(run, workers);
    failure failed = install_in_order(run);
    for (std::thread& worker : workers)
        if (worker.joinable())
            worker.join();
    if (failed)
        remove_later_temporaries(run, failed.kind);
    return end_run(failed ? status_failed : status_complete, nullptr, failed, &run);
}
