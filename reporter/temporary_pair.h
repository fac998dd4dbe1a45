// The report pair of one kind under its temporary names, from its creation
// until it is installed in place of the final reports or removed; every pair
// whose files exist is known here, so that a signal can remove them all.
#ifndef TABRIK_TEMPORARY_PAIR_H
#define TABRIK_TEMPORARY_PAIR_H

#include <atomic>

#include "failure.h"
#include "files.h"
#include "kind_table.h"
#include "report_file.h"

/// The two temporary files of one kind.  Its files exist from its creation
/// until its installation; on every other path they are removed by the pair
/// itself, at the latest when it goes out of scope, and its entry in the
/// signal path's registry goes with them.
struct temporary_pair {
    const report_kind* kind = nullptr;  // whose files, while they exist
    const kind_files* files = nullptr;  // their names within `reports`
    const directory* reports = nullptr;
    unique_fd plain;     // the files written, kept open after their close so
    unique_fd coloured;  // that their identity can be checked after the renames

    temporary_pair() = default;
    temporary_pair(const temporary_pair&) = delete;
    temporary_pair& operator=(const temporary_pair&) = delete;
    ~temporary_pair();
};

/// Creates both temporary files of `kind` anew in `reports`, named in
/// `files` (which must outlast `pair`), plain then coloured, and attaches
/// them to `report`; the pair is entered in the registry in the same step.
/// When either cannot be created, neither remains.  When `cancel` is set by
/// the time the registry is free, nothing is created and `cancelled` is
/// set: a kind cancelled while another kind's files were being removed
/// creates none after them.
failure create_temporary_pair(temporary_pair& pair, const report_kind& kind, const kind_files& files,
                              const directory& reports, report_pair& report, const std::atomic<bool>& cancel,
                              bool& cancelled);

/// True while the files of `pair` exist: created, and neither installed nor removed.
bool has_files(const temporary_pair& pair);

/// Flushes, syncs and closes both files of `report`, each kept open in `pair`.
failure close_temporary_pair(temporary_pair& pair, report_pair& report);

/// Removes both files of `pair`, unless it has none (never created, or
/// installed); `report`'s files, if still open, are closed first.
void discard_temporary_pair(temporary_pair& pair, report_pair* report = nullptr);

/// Tries a rename that fails this many times in all before the run gives up.
constexpr int rename_attempts = 3;

/// Renames the plain, then the coloured file of `pair` over its final name,
/// each tried up to rename_attempts times, checks that each final name names the file
/// written, then syncs the directory.  A signal waits until both renames are
/// done.  When a rename keeps failing, that temporary file stays.  The pair
/// has no files afterwards, whatever happened.
failure install_temporary_pair(temporary_pair& pair);

/// For the signal path, once it has claimed the end of the run: removes the
/// files of every pair that has them, and keeps any more from being
/// created, and any more pair from being installed, until the process ends.
/// Returns the first kind that had files, or 0.
int remove_temporaries_in_flight();

#endif
