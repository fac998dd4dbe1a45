#include "run_lock.h"

#include <atomic>

#include "file_lock.h"
#include "file_lookup.h"
#include "pathnames.h"

namespace {

// The lock file of this run once it is locked, for the signal path.
std::atomic<file_descriptor> locked_file{no_file};

}  // namespace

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
