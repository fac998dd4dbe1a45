// Implementation details: every buffer of a period is there before its lock
// and its files, so that a shortage of memory leaves nothing behind; then
// the run's lock, the temporary pair of each kind, and one pass over the
// call log, each record read once and decoded only for the kind of its
// direction.  A kind stops on a failure of its own files, on its cancel
// flag (looked at every records_between_cancel_checks records), or when an earlier kind of the
// period stops: it then gives its pair up, which removes whatever it had
// created, while the kinds before it go on.  A failure of the call log
// itself stops every kind.
#include "report_kind.h"

#include "call_rows.h"
#include "file_lookup.h"
#include "report_page.h"

namespace {

// One kind of the period during the pass over its call log.
struct pass_state {
    kind_job* job;
    report_pair* pair;
    std::uint32_t calls = 0;
    bool active = false;  // its files created, nothing failed yet
};

// The kind `w` ends with `outcome` (failed, or cancelled): its pair is given up.
void stop_kind(pass_state& w, kind_outcome outcome)
{
    w.job->outcome = outcome;
    if (w.active)
        discard_temporary_pair(w.job->temporary, w.pair);
    w.active = false;
}

// Cancels kind `i` and every later one of the period still pending.
void cancel_from(pass_state* states, std::size_t i, std::size_t count)
{
    for (std::size_t j = i; j < count; ++j)
        if (states[j].job->outcome == kind_outcome::pending)
            stop_kind(states[j], kind_outcome::cancelled);
}

// Kind `i` of the period fails with `f`, and every later one that is still
// pending is cancelled: a kind is never installed after an earlier one failed.
void fail_from(pass_state* states, std::size_t i, std::size_t count, failure f, const kind_failure_hook& hook)
{
    if (states[i].job->outcome == kind_outcome::pending) {
        f.kind = states[i].job->kind->number;
        states[i].job->error = f;
        // The later kinds first: a kind that waits to create its files while
        // these are removed then finds itself cancelled (temporary_pair.h).
        if (hook.kind_failed)
            hook.kind_failed(hook.context, f.kind);
        stop_kind(states[i], kind_outcome::failed);
    }
    cancel_from(states, i + 1, count);
}

// Cancels every kind whose cancel flag is set, and the later ones with it.
void look_at_cancels(pass_state* states, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (states[i].active && states[i].job->cancelled.load(std::memory_order_relaxed)) {
            cancel_from(states, i, count);
            return;
        }
    }
}

bool any_active(const pass_state* states, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (states[i].active)
            return true;
    return false;
}

// The active kind of the period whose calls have `direction`, or nullptr.
pass_state* kind_of_direction(pass_state* states, std::size_t count, std::int32_t direction)
{
    for (std::size_t i = 0; i < count; ++i)
        if (states[i].active && states[i].job->kind->direction == direction)
            return &states[i];
    return nullptr;
}

// The first active kind fails with `f`, and every later one with it.
void fail_active(pass_state* states, std::size_t count, const failure& f, const kind_failure_hook& hook)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (states[i].active) {
            fail_from(states, i, count, f, hook);
            return;
        }
    }
}

// The foot of every kind still active, and its pair synced and closed: written.
void finish_pairs(pass_state* states, std::size_t count, const kind_failure_hook& hook)
{
    for (std::size_t i = 0; i < count; ++i) {
        pass_state& w = states[i];
        if (!w.active)
            continue;
        write_page_foot(w.calls, *w.pair);
        if (failure f = close_temporary_pair(w.job->temporary, *w.pair)) {
            fail_from(states, i, count, f, hook);
            continue;
        }
        w.active = false;
        w.job->outcome = kind_outcome::written;
    }
}

// The pass over the call log: head, one call row pair for each call of a
// kind's direction in that kind's pair, foot; every pair that is still
// active at the end written, synced and closed, and the call log closed.
void write_report_pairs(pass_state* states, std::size_t count, const run_settings& settings,
                        const run_date& date, call_log& log, const kind_failure_hook& hook)
{
    for (std::size_t i = 0; i < count; ++i)
        if (states[i].active)
            write_page_head(*states[i].job->kind, settings.system_name, date, *states[i].pair);
    std::uint32_t records = 0;
    decoded_call call{};  // every byte with a value: the rows read the texts' arrays whole
    failure read_failure;
    while (std::optional<call_record_bytes> record = read_call_record(log, read_failure)) {
        if (++records % records_between_cancel_checks == 0) {
            look_at_cancels(states, count);
            if (!any_active(states, count))
                break;  // nothing left to write: the rest need not be read
        }
        pass_state* w = kind_of_direction(states, count, record_direction(*record));
        if (!w)
            continue;
        ++w->calls;
        decode_call_record(*record, call);
        write_call_row_pair(call, *w->pair);
        // The kind has failed: the rest of it need not be written.
        if (const failure& f = w->pair->plain.error ? w->pair->plain.error : w->pair->coloured.error)
            fail_from(states, static_cast<std::size_t>(w - states), count, f, hook);
    }
    // A read error, or a failed close, means every report may lack calls.
    if (failure closed = read_failure ? read_failure : close_call_log(log))
        fail_active(states, count, closed, hook);
    else
        finish_pairs(states, count, hook);
}

}  // namespace

void process_report_kinds(kind_job* const* kinds, std::size_t count, const run_settings& settings,
                          const run_date& date, const directory& logs, run_lock& lock, period_buffers& buffers,
                          const kind_failure_hook& hook)
{
    pass_state states[kinds_per_period] = {};
    for (std::size_t i = 0; i < count; ++i) {
        states[i].job = kinds[i];
        states[i].pair = &buffers.pairs[i];
        kinds[i]->outcome = kind_outcome::pending;
    }
    const char* log_name = kinds[0]->files.call_log;
    unique_fd log_fd;
    std::uint64_t log_size = 0;
    failure f = open_ignoring_case(logs, log_name, log_fd, log_size);
    if (is_missing(f)) {
        for (std::size_t i = 0; i < count; ++i)
            kinds[i]->outcome = kind_outcome::skipped;  // their reports stay as they are
        return;
    }
    const failure_path log_path = path_in(logs.path, log_name);
    // Judged on what was opened, before a byte of it is read.
    if (!f)
        f = check_call_log_extent(log_fd.get(), log_path.text, call_log_bound, failure_step::open, log_size);
    // Every buffer is there before the first temporary file, so that a
    // shortage of memory leaves nothing behind.
    if (!f)
        f = allocate_call_log(buffers.log, log_path.text);
    // The report directory as configured: the lock's is another thread's until the lock is taken.
    const char* reports = settings.report_directory;
    for (std::size_t i = 0; i < count && !f; ++i) {
        const kind_files& files = kinds[i]->files;
        f = allocate_report_file(buffers.pairs[i].plain, path_in(reports, files.plain_temporary).text);
        if (!f)
            f = allocate_report_file(buffers.pairs[i].coloured, path_in(reports, files.coloured_temporary).text);
    }
    if (!f)
        attach_call_log(buffers.log, std::move(log_fd), log_path.text, log_size);
    if (!f)
        f = hold_run_lock(lock);
    if (f) {
        buffers.log.fd.reset();
        fail_from(states, 0, count, f, hook);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        pass_state& w = states[i];
        if (w.job->outcome != kind_outcome::pending)
            continue;  // stopped with an earlier kind
        bool cancelled = false;
        if (failure created = create_temporary_pair(w.job->temporary, *w.job->kind, w.job->files, lock.reports,
                                                    *w.pair, w.job->cancelled, cancelled)) {
            fail_from(states, i, count, created, hook);
            break;
        }
        if (cancelled) {
            cancel_from(states, i, count);
            break;
        }
        w.active = true;
    }
    if (any_active(states, count))
        write_report_pairs(states, count, settings, date, buffers.log, hook);
    buffers.log.fd.reset();  // given up, or closed already
}
