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
// Up to three kinds are written at once, each by a worker thread, while the
// run installs them strictly in their order 1 to 6: kind k is renamed only
// when every kind before it is installed or skipped.  At the first failure
// the later kinds are cancelled at once by the thread that meets it (each
// looks at its flag every thousand records), the workers are joined, and the temporary files of every later
// kind are removed, so the outcome is that of a run that wrote the kinds one
// after the other.  A worker that cannot be started leaves its kinds to the
// run itself.
//
// Signals: SIGTERM, SIGINT and SIGHUP are taken by a thread of their own,
// which removes the temporary files of every kind in flight
// (temporary_pair.cc) and ends the process with status 1; it keeps the lock
// under which temporary files are created until then, so none appears after
// it has looked.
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


// One kind of the run, written by a worker (or the run itself) and installed by the run.
struct kind_job {
    const report_kind* kind = nullptr;
    kind_files files;
    bool taken = false;   // by a worker, or by the run itself
    bool done = false;
    bool written = false;  // a pair to install
    written_pair kept;     // its files, until installed
    failure error;
    // A kind before it has failed: it is never installed, and stops soon.
    std::atomic<bool> cancelled{false};
};

// The kinds of a run, in their order.
struct run_jobs {
    kind_job jobs[report_kind_count];
    std::size_t count = 0;
    std::mutex mutex;                  // guards `taken`, `done`, `written` and `error` of each job
    std::condition_variable finished;  // a job is done
    const run_settings* settings = nullptr;
    const run_date* date = nullptr;
    directory logs;  // opened once, before the first kind
    run_lock lock;
};

// Cancels every job after `failed`, at once, so that the later kinds stop
// without waiting until the run's own thread is scheduled to see it.  A
// failure never cancels a kind before it, which may still be installed.
void cancel_later_jobs(run_jobs& run, const kind_job& failed)
{
    for (std::size_t i = static_cast<std::size_t>(&failed - run.jobs) + 1; i < run.count; ++i)
        run.jobs[i].cancelled = true;
}

// Takes `job` unless it is taken already or cancelled.
bool take_job(run_jobs& run, kind_job& job)
{
    std::lock_guard<std::mutex> guard(run.mutex);
    if (job.taken || job.cancelled.load())
        return false;
    job.taken = true;
    return true;
}

// Takes the first job not taken yet; nullptr when there is none.
kind_job* take_next_job(run_jobs& run)
{
    for (std::size_t i = 0; i < run.count; ++i)
        if (take_job(run, run.jobs[i]))
            return &run.jobs[i];
    return nullptr;
}

// Writes one job with buffers of the thread that does it.
void do_job(run_jobs& run, kind_job& job, report_pair& pair, call_log& log)
{
    bool written = false;
    failure f = process_report_kind(*job.kind, job.files, *run.settings, *run.date, run.logs, run.lock, pair, log,
                                    job.cancelled, job.kept, written);
    if (f)
        cancel_later_jobs(run, job);
    std::lock_guard<std::mutex> guard(run.mutex);
    job.written = written;
    job.error = f;
    job.done = true;
    run.finished.notify_all();
}

void work(run_jobs& run)
{
    // Every piece of writing state is the worker's own.
    report_pair pair;
    call_log log;
    while (kind_job* job = take_next_job(run))
        do_job(run, *job, pair, log);
}

// Waits until `job` is done; if no worker has taken it, does it here.
void finish_job(run_jobs& run, kind_job& job, report_pair& pair, call_log& log)
{
    if (take_job(run, job))
        do_job(run, job, pair, log);
    std::unique_lock<std::mutex> guard(run.mutex);
    run.finished.wait(guard, [&] { return job.done; });
}

// Installs the written kinds in order; the failure of the first kind that
// fails, which ends it.
failure install_in_order(run_jobs& run)
{
    report_pair pair;
    call_log log;
    for (std::size_t i = 0; i < run.count; ++i) {
        kind_job& job = run.jobs[i];
        finish_job(run, job, pair, log);
        failure f = job.error;
        if (!f && job.written) {
            f = install_report_pair(*job.kind, run.lock.reports, job.kept);
            f.kind = f ? job.kind->number : 0;
        }
        if (f) {
            cancel_later_jobs(run, job);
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
        if (job.done && !job.written && !job.error)
            add_missing_log(missing, job.kind->number, job.files.call_log);
    }
    log_missing_logs(missing);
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
        log_failure(f);
    return status;
}

// After kind `failed` failed: the temporary files of every later kind written go.
void remove_later_temporaries(run_jobs& run, int failed)
{
    for (std::size_t i = 0; i < run.count; ++i) {
        kind_job& job = run.jobs[i];
        if (job.kind->number > failed && job.done && job.written && !job.error)
            remove_temporary_pair(*job.kind, run.lock.reports);
    }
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
