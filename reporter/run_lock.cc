// Implementation details: the first kind whose call log exists takes the
// lock, on whichever thread writes it; the others wait on the same
// once_flag and share its outcome, so that a run opens its report directory
// and takes its lock at most once, and a failure to take it fails every
// kind that needed it with the same failure.  The descriptor of the locked
// file is also kept in an atomic, for the signal path, which gives the lock
// back without the run's help; the run's own thread gives it back through
// release_run_lock before it says anything.
#include "run_lock.h"

#include <atomic>

#include "file_lock.h"
#include "file_lookup.h"
#include "pathnames.h"

namespace {

// The lock file of this run once it is locked, for the signal path.
std::atomic<file_descriptor> locked_file{no_file};

}  // namespace

void prepare_run_lock(run_lock& lock, const char* path, void (*waiting)(const char* path))
{
    lock.reports.path = path;
    lock.waiting = waiting;
}

void release_run_lock(run_lock& lock)
{
    lock.lock.reset();
}

const failure& hold_run_lock(run_lock& lock)
{
    std::call_once(lock.taken, [&lock] {
        lock.error = open_directory(lock.reports.path, lock.reports);
        // A second run waits here until the first has installed its last report.
        if (!lock.error)
            lock.error = lock_file_in(lock.reports, lock_file_name, lock_wait_seconds, lock.waiting, lock.lock);
        if (!lock.error && lock.lock.valid())
            locked_file = lock.lock.get();
    });
    return lock.error;
}

void release_run_lock_for_signal()
{
    file_descriptor fd = locked_file.load();
    if (fd != no_file)
        unlock_file(fd);
}
