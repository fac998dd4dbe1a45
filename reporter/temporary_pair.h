// The report pairs under their temporary names: every one that exists is
// known here, so that a signal can remove them all.
#ifndef TABRIK_TEMPORARY_PAIR_H
#define TABRIK_TEMPORARY_PAIR_H

#include "failure.h"
#include "report_file.h"
#include "report_kind.h"
#include "run_lock.h"

/// Creates both temporary files of `kind` anew, plain then coloured, under
/// the lock that the signal path takes, and attaches them to `pair`.  When the
/// coloured one cannot be created, the plain one stays on disk, empty and
/// closed, and the kind is no longer in flight.
failure create_temporary_pair(const report_kind& kind, const kind_files& files, report_pair& pair);

/// Gives up the pair of `kind`: closes and removes both temporary files.
void discard_temporary_pair(const report_kind& kind, const kind_files& files, report_pair& pair);

/// Renames the plain, then the coloured temporary file of `kind` over its
/// final name, each tried up to three times, then syncs the report
/// directory.  When a rename keeps failing, that temporary file stays.
failure install_report_pair(const report_kind& kind, const kind_files& files, const run_lock& lock);

/// Removes both temporary files of `kind`, written but never to be installed.
void remove_temporary_pair(const report_kind& kind, const kind_files& files);

/// For the signal path: removes the temporary files of every kind in flight,
/// and keeps any more from being created until the process ends.
void remove_temporaries_in_flight();

#endif
