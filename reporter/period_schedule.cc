// Implementation details: a period is taken once, under the schedule's
// mutex, by the first thread that asks for it: one of the workers, which
// take the periods in the order of the run, or the run's own thread, which
// needs a kind's period written before it can install that kind and writes
// it itself when no worker has come to it (no worker could be started, or
// all are busy with earlier periods).  A period is marked done, and the
// run's thread woken, once all its kinds' outcomes are set; the outcomes
// are the writer's until then, and read by the run only after it.  Each
// thread writes with buffers of its own.
#include "period_schedule.h"

#include <new>
#include <system_error>

#include "run_end.h"

namespace {

void on_kind_failed(void* context, int kind)
{
    cancel_kinds_after(*static_cast<period_schedule*>(context), kind);
}

// Takes `period` unless it is taken already or every kind of it is cancelled.
bool take_period(period_schedule& schedule, period_job& period)
{
    std::lock_guard<std::mutex> guard(schedule.mutex);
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
period_job* take_next_period(period_schedule& schedule)
{
    for (std::size_t i = 0; i < schedule.periods_used; ++i)
        if (take_period(schedule, schedule.periods[i]))
            return &schedule.periods[i];
    return nullptr;
}

// Writes one period with buffers of the thread that does it.
void write_period(period_schedule& schedule, period_job& period, period_buffers& buffers)
{
    // Once the signal path has the end, no period is begun: its call log stays unopened.
    if (signal_is_ending())
        wait_for_signal_end();
    const period_context& c = schedule.context;
    process_report_kinds(period.kinds, period.count, *c.settings, *c.date, *c.logs, *c.lock, buffers,
                         kind_failure_hook{on_kind_failed, &schedule});
    std::lock_guard<std::mutex> guard(schedule.mutex);
    period.done = true;
    schedule.finished.notify_all();
}

void work(period_schedule& schedule)
{
    // Every piece of writing state is the worker's own.
    period_buffers buffers;
    while (period_job* period = take_next_period(schedule))
        write_period(schedule, *period, buffers);
}

// The period of `job`: the one of its kind's period met before, or the next
// one; period_count when there is none.
std::size_t place_in_period(period_schedule& schedule, const kind_job& job)
{
    std::size_t p = 0;
    while (p < schedule.periods_used && schedule.periods[p].kinds[0]->kind->period != job.kind->period)
        ++p;
    if (p == schedule.periods_used && p < period_count)
        ++schedule.periods_used;
    return p;
}

}  // namespace

void start_schedule(period_schedule& schedule, kind_job* jobs, std::size_t count, const period_context& context)
{
    schedule.jobs = jobs;
    schedule.count = count;
    schedule.context = context;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t p = place_in_period(schedule, jobs[i]);
        // Never refused: the run's kinds are distinct rows of the table,
        // which holds period_count periods of at most kinds_per_period kinds.
        if (p == period_count || schedule.periods[p].count == kinds_per_period)
            continue;
        period_job& period = schedule.periods[p];
        period.kinds[period.count++] = &jobs[i];
        schedule.period_of[i] = p;
    }
    for (std::thread& worker : schedule.workers) {
        try {
            worker = std::thread(work, std::ref(schedule));
        } catch (const std::system_error&) {
            return;
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

void wait_for_kind(period_schedule& schedule, kind_job& job, period_buffers& buffers)
{
    period_job& period = schedule.periods[schedule.period_of[&job - schedule.jobs]];
    if (take_period(schedule, period))
        write_period(schedule, period, buffers);
    std::unique_lock<std::mutex> guard(schedule.mutex);
    schedule.finished.wait(guard, [&period] { return period.done; });
}

void cancel_kinds_after(period_schedule& schedule, int failed)
{
    for (std::size_t i = 0; i < schedule.count; ++i)
        if (schedule.jobs[i].kind->number > failed)
            schedule.jobs[i].cancelled = true;
}

void join_workers(period_schedule& schedule)
{
    for (std::thread& worker : schedule.workers)
        if (worker.joinable())
            worker.join();
}
