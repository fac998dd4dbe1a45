#include "run_lock.h"

const failure& hold_run_lock(run_lock& lock)
{
    std::call_once(lock.taken, [&lock] {
        lock.error = open_directory(lock.reports.path, lock.reports);
        // A second run waits here until the first has installed its last report.
        if (!lock.error)
            lock.error = lock_file_in(lock.reports, lock_file_name, lock_wait_seconds, lock.waiting, lock.lock);
    });
    return lock.error;
}
