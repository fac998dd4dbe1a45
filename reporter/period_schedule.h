// The schedule of a run's periods: which thread writes which period, and
// when the run may install a kind.
#ifndef TABRIK_PERIOD_SCHEDULE_H
#define TABRIK_PERIOD_SCHEDULE_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "configuration.h"
#include "files.h"
#include "kind_table.h"
#include "report_kind.h"
#include "run_lock.h"

/// Threads that write the periods while the run installs their kinds: one per period.
constexpr std::size_t report_workers = period_count;

/// The kinds of one period, which one pass over its call log writes.
struct period_job {
    kind_job* kinds[kinds_per_period] = {};
    std::size_t count = 0;
    bool taken = false;  // by a worker, or by the run itself
    bool done = false;   // its kinds' outcomes are set
};

/// What every period of a run is written with.
struct period_context {
    const run_settings* settings = nullptr;
    const run_date* date = nullptr;
    const directory* logs = nullptr;  // the log directory, opened once for the run
    run_lock* lock = nullptr;
};

/// The periods of a run and the threads that write them.
struct period_schedule {
    kind_job* jobs = nullptr;  // the kinds of the run, in its order
    std::size_t count = 0;
    std::size_t period_of[report_kind_count] = {};  // of each job, by its place in `jobs`
    period_job periods[period_count];
    std::size_t periods_used = 0;
    period_context context;
    std::mutex mutex;                  // guards `taken` and `done` of each period
    std::condition_variable finished;  // a period is done
    std::thread workers[report_workers];
};

/// Gathers the `count` kinds of `jobs` by period (in the order of the run
/// within each), and starts as many workers as the system lets it, up to
/// one per period; the run writes what no worker takes.  `jobs` and
/// `context` must outlast the schedule's workers.
void start_schedule(period_schedule& schedule, kind_job* jobs, std::size_t count, const period_context& context);

/// Waits until the period of `job` (one of the schedule's) is written; if no
/// worker has taken it, writes it here with `buffers`, the calling thread's.
/// The job's outcome is then set.
void wait_for_kind(period_schedule& schedule, kind_job& job, period_buffers& buffers);

/// Cancels every kind after kind `failed` at once: the later kinds then stop
/// without waiting until the run's own thread is scheduled to see it.  A
/// period whose kinds are all cancelled is no longer begun.
void cancel_kinds_after(period_schedule& schedule, int failed);

/// Waits until every worker has ended.
void join_workers(period_schedule& schedule);

#endif
