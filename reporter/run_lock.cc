#include "run_lock.h"

const failure& hold_run_lock(run_lock& lock)
{
    // A second run waits here until the first has installed its last report.
    std::call_once(lock.taken, [&lock] { lock.error = lock_directory(lock.directory, lock.directory_fd); });
    return lock.error;
}
