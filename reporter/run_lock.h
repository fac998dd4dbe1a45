// The lock that keeps two runs from writing one report directory at once.
#ifndef TABRIK_RUN_LOCK_H
#define TABRIK_RUN_LOCK_H

#include <mutex>

#include "failure.h"
#include "files.h"

// The bound comes from the build alone (CMakeLists.txt), which the man page
// takes it from too.
#ifndef TABRIK_LOCK_WAIT_SECONDS
#error "TABRIK_LOCK_WAIT_SECONDS is set by the build (CMakeLists.txt)"
#endif
/// How long a run waits for another run's lock before it gives up.
constexpr unsigned lock_wait_seconds = TABRIK_LOCK_WAIT_SECONDS;

/// The report directory of a run, opened once and locked from before the
/// first temporary file until the run ends.
struct run_lock {
    directory reports;                            // opened when the lock is taken; path set by the run
    unique_fd lock;                               // the lock file, locked
    void (*waiting)(const char* path) = nullptr;  // told once when the run starts to wait
    std::once_flag taken;                         // by whichever kind comes first
    failure error;                                // why it could not be taken
};

/// Makes `lock` the lock of the report directory `path` (which must outlast
/// it), not taken yet; `waiting` is told once, with the directory, when the
/// run starts to wait for another run.
void prepare_run_lock(run_lock& lock, const char* path, void (*waiting)(const char* path));

/// Gives the lock back, if this run holds it.
void release_run_lock(run_lock& lock);

/// Opens the report directory and takes the lock unless this run has tried
/// already, waiting at most lock_wait_seconds while another run holds it;
/// the failure of that one try.
const failure& hold_run_lock(run_lock& lock);

/// For the signal path, once no temporary file is left: gives back the lock
/// of this run, if it holds one, so that a stalled system log holds up no
/// other run.
void release_run_lock_for_signal();

#endif
