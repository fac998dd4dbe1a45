// The writing of one report kind: its call log read, its pair written under
// the temporary names, ready for the run to install.
#ifndef TABRIK_REPORT_KIND_H
#define TABRIK_REPORT_KIND_H

#include <atomic>
#include <cstdint>

#include "call_record.h"
#include "configuration.h"
#include "failure.h"
#include "kind_table.h"
#include "platform.h"
#include "report_file.h"
#include "run_lock.h"
#include "temporary_pair.h"

/// Records read between two looks at the run's cancel flag.
constexpr std::uint32_t records_between_cancel_checks = 1000;

/// Writes the report pair of one kind, its call log found in `logs`, under
/// its temporary names into `temporary`, flushed, synced and closed, taking
/// the run's lock first, with `pair` and `log` as its buffers.  A kind whose
/// call log does not exist is no failure: nothing of it is touched and
/// `temporary` has no files.  A kind that fails leaves no file.  With
/// `cancel` set, the kind stops soon and fails with failure_step::cancel.
failure process_report_kind(const report_kind& kind, const kind_files& files, const run_settings& settings,
                            const run_date& date, const directory& logs, run_lock& lock, report_pair& pair,
                            call_log& log, const std::atomic<bool>& cancel, temporary_pair& temporary);

#endif
