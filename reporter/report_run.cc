// The run of tabrik: options, configuration, the six report kinds, installation.
//
// Implementation details: how a report is installed.  A kind whose call log
// exists first takes the lock on the report directory (once per run, held
// until the run ends), so that no other run writes there meanwhile.  Its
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
// the later kinds are cancelled (each stops at its next flush) by whichever
// thread meets it, the workers are joined, and every temporary file of a
// later kind is removed, so the outcome is that of a run that wrote the kinds
// one after the other.
#include "report_run.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "call_record.h"
#include "call_rows.h"

namespace {

constexpr char configuration_name[] = "rufzahl.cfg";
constexpr char missing_configuration_message[] = "\nUnable to open RUFZAHL.CFG in current directory!\n";
constexpr char long_setting_message[] = "\nSetting too long in RUFZAHL.CFG!\n";

// The log writer names the yearly log "%sIN%02.2d%..ASC", its "%.." printing
// one full stop; this is the same name in standard conversions.
constexpr char year_log_format[] = "%sIN%02.2d.ASC";
constexpr char month_log_format[] = "%sIN%02.2d%02.2d.ASC";
constexpr char day_log_format[] = "%sIN%02.2d%02.2d%02.2d.ASC";

constexpr std::int32_t incoming = 1;
constexpr std::int32_t outgoing = 2;

// A rename that fails is tried this many times in all.
constexpr int rename_attempts = 3;

// The file names of every kind of the run, formed once after the date is read.
kind_files run_files[6];
// Guards temporaries_in_flight, and every creation of a temporary file, so
// that none is created after a signal's clean-up has looked.
std::mutex temporaries_mutex;
// Kinds whose temporary files may exist, to be removed when a signal ends the run.
bool temporaries_in_flight[6];

void set_in_flight(const report_kind& kind, bool in_flight)
{
    std::lock_guard<std::mutex> guard(temporaries_mutex);
    temporaries_in_flight[kind.number - 1] = in_flight;
}

// On SIGTERM, SIGINT or SIGHUP: a report being written is never finished, so
// its temporary files go.  The lock is held until the process ends.
void remove_temporaries_in_flight()
{
    temporaries_mutex.lock();
    for (std::size_t i = 0; i < 6; ++i) {
        if (temporaries_in_flight[i]) {
            (void)remove_file(run_files[i].plain_temporary);
            (void)remove_file(run_files[i].coloured_temporary);
        }
    }
}

// Forms the file names of every kind into run_files; false when one does not fit.
bool form_run_files(const run_settings& settings, const run_date& date);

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

bool format_log_name(char (&name)[name_size], report_period period, const char* directory, const run_date& date)
{
    switch (period) {
    case report_period::year:
        return format_file_name(name, year_log_format, directory, date.year);
    case report_period::month:
        return format_file_name(name, month_log_format, directory, date.year, date.month);
    case report_period::day:
        break;
    }
    return format_file_name(name, day_log_format, directory, date.year, date.month, date.day);
}

// Gives up a kind that cannot be written whole: its temporary files go, its final reports stay.
void abandon_report_pair(report_pair& pair, const kind_files& files)
{
    abandon_report_file(pair.plain);
    abandon_report_file(pair.coloured);
    // A temporary file that cannot be removed is replaced by the next run.
    (void)remove_file(files.plain_temporary);
    (void)remove_file(files.coloured_temporary);
}

bool rename_with_retries(const char* from, const char* to)
{
    for (int attempt = 0; attempt < rename_attempts; ++attempt)
        if (replace_file(from, to))
            return true;
    return false;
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

const report_kind report_kinds[6] = {
    {1, report_period::year, outgoing, "%sOUTY.$$1", "%sOUTY.$$2", "%sOUTY.ASC", "%sOUTY.ANS"},
    {2, report_period::month, outgoing, "%sOUTM.$$1", "%sOUTM.$$2", "%sOUTM.ASC", "%sOUTM.ANS"},
    {3, report_period::day, outgoing, "%sOUTD.$$1", "%sOUTD.$$2", "%sOUTD.ASC", "%sOUTD.ANS"},
    {4, report_period::year, incoming, "%sINY.$$1", "%sINY.$$2", "%sINY.ASC", "%sINY.ANS"},
    {5, report_period::month, incoming, "%sINM.$$1", "%sINM.$$2", "%sINM.ASC", "%sINM.ANS"},
    {6, report_period::day, incoming, "%sIND.$$1", "%sIND.$$2", "%sIND.ASC", "%sIND.ANS"},
};

bool form_kind_files(const report_kind& kind, const run_settings& settings, const run_date& date,
                     kind_files& files)
{
    const char* reports = settings.report_directory;
    return format_log_name(files.call_log, kind.period, settings.log_directory, date) &&
           format_file_name(files.plain_temporary, kind.plain_temporary, reports) &&
           format_file_name(files.coloured_temporary, kind.coloured_temporary, reports) &&
           format_file_name(files.plain_final, kind.plain_final, reports) &&
           format_file_name(files.coloured_final, kind.coloured_final, reports);
}

namespace {

bool form_run_files(const run_settings& settings, const run_date& date)
{
    for (const report_kind& kind : report_kinds)
        if (!form_kind_files(kind, settings, date, run_files[kind.number - 1]))
            return false;
    return true;
}

}  // namespace

bool install_report_pair(const kind_files& files, const report_directory& directory)
{
    // A rename replaces its target atomically, so a reader finds the old report or the new one.
    return rename_with_retries(files.plain_temporary, files.plain_final) &&
           rename_with_retries(files.coloured_temporary, files.coloured_final) && sync_directory(directory.fd);
}

bool hold_report_directory(report_directory& directory)
{
    std::lock_guard<std::mutex> guard(directory.mutex);
    if (!directory.tried) {
        directory.tried = true;
        // A second run waits here until the first has installed its last report.
        directory.fd = lock_directory(directory.name);
    }
    return directory.fd != no_file;
}

kind_outcome process_report_kind(const report_kind& kind, const kind_files& files, const run_settings& settings,
                                 const run_date& date, report_directory& directory, report_pair& pair,
                                 call_log& log, const std::atomic<bool>& cancel)
{
    file_descriptor log_fd;
    std::uint64_t log_size;
    switch (open_ignoring_case(files.call_log, log_fd, log_size)) {
    case open_result::missing:
        return kind_outcome::skipped;  // the kind's reports stay as they are
    case open_result::failed:
        return kind_outcome::failed;  // it exists but cannot be read: nothing of the kind touched
    case open_result::opened:
        break;
    }
    attach_call_log(log, log_fd, log_size);
    if (!hold_report_directory(directory)) {
        (void)close_call_log(log);  // the kind has failed already
        return kind_outcome::failed;  // no report directory: nothing of the kind touched
    }

    bool created;
    {
        std::lock_guard<std::mutex> creating(temporaries_mutex);
        temporaries_in_flight[kind.number - 1] = true;
        created = create_report_file(pair.plain, files.plain_temporary) &&
                  create_report_file(pair.coloured, files.coloured_temporary);
        temporaries_in_flight[kind.number - 1] = created;
    }
    if (!created) {
        abandon_report_file(pair.plain);
        (void)close_call_log(log);  // the kind has failed already
        // Nothing of the kind on disk, or, when only the coloured one could
        // not be created, the plain temporary file, empty.
        return kind_outcome::failed;
    }
    pair.plain.cancel = &cancel;
    pair.coloured.cancel = &cancel;

    write_page_head(kind.number, kind.period, settings.system_name, date, pair);
    std::uint32_t calls = 0;
    const call_record* record;
    decoded_call call;
    read_result result;
    while ((result = read_call_record(log, record)) == read_result::record) {
        if (record_direction(*record) != kind.direction)
            continue;
        ++calls;
        decode_call_record(*record, call);
        write_call_row_pair(call, pair);
        if (pair.plain.failed || pair.coloured.failed)
            break;
    }
    // A read error, or a failed close, means the report may lack calls.
    bool log_closed = close_call_log(log);
    bool log_read = result != read_result::failed && log_closed;
    if (log_read)
        write_page_foot(calls, pair);
    bool plain_ok = close_report_file(pair.plain) && log_read;
    bool coloured_ok = close_report_file(pair.coloured) && log_read;
    if (!plain_ok || !coloured_ok) {
        abandon_report_pair(pair, files);
        set_in_flight(kind, false);
        return kind_outcome::failed;  // both temporary files removed
    }
    return kind_outcome::written;  // the run installs it, or removes it
}

namespace {

// The kinds of a run, written by workers in their order and installed by the
// run in the same order.
struct kind_job {
    const report_kind* kind;
    bool taken = false;  // by a worker, or by the run itself
    bool done = false;
    kind_outcome outcome = kind_outcome::skipped;
    // A kind before it has failed: it is never installed, and stops at its next flush.
    std::atomic<bool> cancelled{false};
};

struct run_jobs {
    kind_job jobs[6];
    std::size_t count = 0;
    std::mutex mutex;              // guards `taken`, `done` and `outcome` of each job
    std::condition_variable finished;  // a job is done
    const run_settings* settings = nullptr;
    const run_date* date = nullptr;
    report_directory directory;
};

// Cancels every job after job `failed`.  Set at once by the thread that
// meets the failure, so that the later kinds stop without waiting until the
// run's own thread is scheduled to see it.
void cancel_later_jobs(run_jobs& run, std::size_t failed)
{
    for (std::size_t i = failed + 1; i < run.count; ++i)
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
    kind_outcome outcome = process_report_kind(*job.kind, run_files[job.kind->number - 1], *run.settings,
                                               *run.date, run.directory, pair, log, job.cancelled);
    if (outcome == kind_outcome::failed)
        cancel_later_jobs(run, static_cast<std::size_t>(&job - run.jobs));
    std::lock_guard<std::mutex> guard(run.mutex);
    job.outcome = outcome;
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
kind_outcome finish_job(run_jobs& run, kind_job& job, report_pair& pair, call_log& log)
{
    if (take_job(run, job))
        do_job(run, job, pair, log);
    std::unique_lock<std::mutex> guard(run.mutex);
    run.finished.wait(guard, [&] { return job.done; });
    return job.outcome;
}

// After a failure: the temporary files of every later kind that was started go.
void remove_later_temporaries(run_jobs& run, std::size_t failed)
{
    for (std::size_t i = failed + 1; i < run.count; ++i) {
        if (!run.jobs[i].taken || run.jobs[i].outcome == kind_outcome::skipped)
            continue;
        const kind_files& files = run_files[run.jobs[i].kind->number - 1];
        // A name this run never created is no report either: a failed removal loses nothing.
        (void)remove_file(files.plain_temporary);
        (void)remove_file(files.coloured_temporary);
        set_in_flight(*run.jobs[i].kind, false);
    }
}

// Installs the written kinds in order, 1 to 6; the first failure ends it.
int install_in_order(run_jobs& run)
{
    report_pair pair;
    call_log log;
    for (std::size_t i = 0; i < run.count; ++i) {
        kind_job& job = run.jobs[i];
        kind_outcome outcome = finish_job(run, job, pair, log);
        if (outcome == kind_outcome::skipped)
            continue;
        bool installed = outcome == kind_outcome::written &&
                         install_report_pair(run_files[job.kind->number - 1], run.directory);
        set_in_flight(*job.kind, false);
        if (!installed) {
            cancel_later_jobs(run, i);
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

int run_tabrik(int argc, const char* const* argv)
{
    catch_termination(remove_temporaries_in_flight, status_failed);
    run_options options = read_options(argc, argv);
    run_settings settings;
    configuration_result configured = read_configuration(configuration_name, settings);
    if (configured == configuration_result::missing) {
        (void)std::fputs(missing_configuration_message, stdout);
        return status_failed;
    }
    run_date date;
    if (configured == configuration_result::read) {
        if (!read_local_date(date.day, date.month, date.year))
            return status_failed;
        // A name that does not fit its buffer is refused like the setting that makes it so.
        if (!form_run_files(settings, date))
            configured = configuration_result::too_long;
    }
    if (configured == configuration_result::too_long) {
        (void)std::fputs(long_setting_message, stdout);
        return status_failed;
    }

    run_jobs run;
    run.settings = &settings;
    run.date = &date;
    run.directory.name = settings.report_directory;
    for (const report_kind& kind : report_kinds) {
        if ((kind.period == report_period::year && options.no_yearly) ||
            (kind.period == report_period::month && options.no_monthly))
            continue;
        run.jobs[run.count++].kind = &kind;
    }

    // Workers that cannot be started leave their kinds to the run itself.
    std::thread workers[report_workers];
    for (std::thread& worker : workers) {
        try {
            worker = std::thread(work, std::ref(run));
        } catch (const std::system_error&) {
            break;
        }
    }
    int failed = install_in_order(run);
    for (std::thread& worker : workers)
        if (worker.joinable())
            worker.join();
    if (failed >= 0)
        remove_later_temporaries(run, static_cast<std::size_t>(failed));
    if (run.directory.fd != no_file)
        release_directory(run.directory.fd);
    return failed >= 0 ? status_failed : status_complete;
}
