// Pauses one thread of a run for a second at the point where it meets
// another, so that a test sees the other thread get there first.
// TABRIK_PAUSE says which: "signal-thread", the first mutex lock of the
// thread whose sigwait has just returned; "signalling-thread", the first
// mutex lock of the thread that has just sent a signal with kill (the rename
// hook sends one from the run's own thread).  Whichever thread gets there
// first, the outcome must be the same.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "preload.h"

namespace {

thread_local bool pause_at_next_lock = false;

bool pausing(const char* which)
{
    const char* mode = std::getenv("TABRIK_PAUSE");
    return mode && std::strcmp(mode, which) == 0;
}

}  // namespace

extern "C" {

int sigwait(const sigset_t* set, int* taken)
{
    static auto next = real<int (*)(const sigset_t*, int*)>("sigwait");
    int result = next(set, taken);
    if (result == 0 && pausing("signal-thread"))
        pause_at_next_lock = true;
    return result;
}

int kill(pid_t pid, int signal_number)
{
    static auto next = real<int (*)(pid_t, int)>("kill");
    int result = next(pid, signal_number);
    if (result == 0 && pausing("signalling-thread"))
        pause_at_next_lock = true;
    return result;
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static auto next = real<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    if (pause_at_next_lock) {
        pause_at_next_lock = false;
        timespec second{1, 0};
        (void)nanosleep(&second, nullptr);
    }
    return next(mutex);
}

}
