// The lock that keeps two runs from writing one report directory at once.
#ifndef TABRIK_RUN_LOCK_H
#define TABRIK_RUN_LOCK_H

#include <mutex>

#include "failure.h"
#include "platform.h"

/// The report directory of a run, locked from before the first temporary
/// file until the run ends.
struct run_lock {
    const char* directory = nullptr;  // the report directory, as configured
    unique_fd directory_fd;           // open and locked once taken
    std::once_flag taken;             // by whichever kind comes first
    failure error;                    // why it could not be taken
};

/// Takes the lock unless this run has tried already, waiting while another
/// run holds it; the failure of that one try.
const failure& hold_run_lock(run_lock& lock);

#endif
