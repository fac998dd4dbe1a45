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

/// What became of a kind once its period has been through the writer.
enum class kind_outcome : unsigned char {
    pending,    // its period not written yet
    written,    // its pair stands under the temporary names, to be installed
    skipped,    // its call log does not exist: its reports stay as they are
    failed,     // `error` says why; it left no file
    cancelled,  // an earlier kind failed: it stopped and left no file, its own work sound
};

/// One kind of a run: what the writer needs, and what became of it.
struct kind_job {
    const report_kind* kind = nullptr;
    kind_files files;
    // Set once an earlier kind has failed: this one is never installed, and stops soon.
    std::atomic<bool> cancelled{false};
    temporary_pair temporary;  // the pair written, until installed
    kind_outcome outcome = kind_outcome::pending;
    failure error;  // for kind_outcome::failed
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
/// reading the call log `kinds[0]->files.call_log` in `logs`) from one pass
/// over that log: each record goes to the pair of the kind of its direction,
/// under the temporary names, flushed, synced and closed, after the run's
/// lock is taken.  Sets each kind's outcome.  A call log that does not exist
/// skips every kind: nothing of the period is touched.  A kind that fails,
/// or whose cancel flag is set, leaves no file and stops at once, and every
/// later kind of the period is cancelled with it; an earlier one goes on.  A
/// failure is told to `hook` the moment it happens.
void process_report_kinds(kind_job* const* kinds, std::size_t count, const run_settings& settings,
                          const run_date& date, const directory& logs, run_lock& lock, period_buffers& buffers,
                          const kind_failure_hook& hook);

#endif
