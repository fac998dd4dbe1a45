// The writing of the report kinds of one period: its call log read once,
// each record written to the pair of its direction under the temporary
// names, ready for the run to install.
#ifndef TABRIK_REPORT_KIND_H
#define TABRIK_REPORT_KIND_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "call_record.h"
#include "configuration.h"
#include "failure.h"
#include "kind_table.h"
#include "files.h"
#include "report_file.h"
#include "run_lock.h"
#include "temporary_pair.h"

/// Records read between two looks at the kinds' cancel flags.
constexpr std::uint32_t records_between_cancel_checks = 1000;

/// Kinds of one period, which share its call log: the outgoing and the incoming.
constexpr std::size_t kinds_per_period = 2;

/// One kind of a period to be written, and what became of it.
struct kind_writing {
    const report_kind* kind = nullptr;
    const kind_files* files = nullptr;           // its names
    const std::atomic<bool>* cancel = nullptr;   // set when an earlier kind of the run has failed
    temporary_pair* temporary = nullptr;         // where its pair is written
    failure result;                              // its failure, if it failed
};

/// The buffers of one period, the writing thread's own: the call log's and
/// one report pair for each of its kinds.
struct period_buffers {
    call_log log;
    report_pair pairs[kinds_per_period];
};

/// Tells the run that `kind` has failed, at once, so that it can stop every
/// later kind without waiting for the end of the period: `context` is the run's.
struct kind_failure_hook {
    void (*kind_failed)(void* context, int kind) = nullptr;
    void* context = nullptr;
};

/// Writes the `count` kinds of one period (in the order of the run, all
/// reading the call log `kinds[0].files->call_log` in `logs`) from one pass
/// over that log: each record goes to the pair of the kind of its direction,
/// under the temporary names, flushed, synced and closed, after the run's
/// lock is taken.  A call log that does not exist is no failure: nothing of
/// the period is touched and no kind has files.  A kind that fails, or whose
/// cancel flag is set, leaves no file and stops at once, and with it every
/// later kind of the period; an earlier one goes on.  Each kind's failure is
/// in its `result`, told to `hook` the moment it happens.
void process_report_kinds(kind_writing* kinds, std::size_t count, const run_settings& settings, const run_date& date,
                          const directory& logs, run_lock& lock, period_buffers& buffers,
                          const kind_failure_hook& hook);

#endif
