// The report pairs under their temporary names: every one that exists is
// known here, so that a signal can remove them all.
#ifndef TABRIK_TEMPORARY_PAIR_H
#define TABRIK_TEMPORARY_PAIR_H

#include "failure.h"
#include "files.h"
#include "report_file.h"

struct kind_files;
struct report_kind;

/// The files of a written pair, kept open after their close so that their
/// identity can be checked after the renames.
struct written_pair {
    unique_fd plain;
    unique_fd coloured;
};

/// Creates both temporary files of `kind` anew in `reports`, plain then
/// coloured, under the lock that the signal path takes, and attaches them to
/// `pair` under their names in `files`.  When the coloured one cannot be created, the plain one stays on
/// disk, empty and closed, and the kind is not in flight.
failure create_temporary_pair(const report_kind& kind, const kind_files& files, const directory& reports,
                              report_pair& pair);

/// Flushes, syncs and closes both files of `pair`, each kept open in `kept`.
failure close_temporary_pair(report_pair& pair, written_pair& kept);

/// Gives up the pair of `kind`: closes and removes both temporary files.
void discard_temporary_pair(const report_kind& kind, const directory& reports, report_pair& pair);

/// Removes both temporary files of `kind`, written but never to be installed.
void remove_temporary_pair(const report_kind& kind, const directory& reports);

/// Renames the plain, then the coloured temporary file of `kind` over its
/// final name, each tried up to three times, checks that each final name
/// names the file written, then syncs `reports`.  A signal waits until both
/// renames are done.  When a rename keeps failing, that temporary file stays.
failure install_report_pair(const report_kind& kind, const directory& reports, written_pair& kept);

/// For the signal path, once it has claimed the end of the run: removes the
/// temporary files of every kind in flight, and keeps any more from being
/// created, and any more kind from being installed, until the process ends.
/// Returns the first kind that was in flight, or 0.
int remove_temporaries_in_flight();

#endif
