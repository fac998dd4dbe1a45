// The monotonic clock on POSIX systems, for the deadlines of the waits that
// both programs bound: the lock and the system log.
#ifndef MAILBOX_MONOTONIC_CLOCK_POSIX_H
#define MAILBOX_MONOTONIC_CLOCK_POSIX_H

#include <time.h>

/// Milliseconds on the monotonic clock, from an arbitrary start.
inline long long monotonic_milliseconds()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);  // cannot fail for CLOCK_MONOTONIC
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

#endif
