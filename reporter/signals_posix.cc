// The signals that end a run, on POSIX systems.
//
// Implementation details: the signals are taken by a thread of their own, not
// by a handler, so that the clean-up may wait for a lock that keeps other
// threads from creating files meanwhile.  Every other thread has them
// blocked, so none is ever interrupted by them.
#include "signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <thread>

void catch_termination(void (*clean_up)(int signal_number), int status)
{
    // Threads started later inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        // A caller that ignores a signal (nohup) means it: it stays ignored.
        struct sigaction current;
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaddset(&signals, signal_number);
    }
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) == 0) {
        try {
            std::thread([signals, clean_up, status] {
                int taken;
                while (sigwait(&signals, &taken) != 0)
                    ;
                clean_up(taken);
                _exit(status);
            }).detach();
        } catch (const std::system_error&) {
            // Without the thread the signals keep their default action: the
            // run ends at once, its temporary files left for the next run.
            (void)pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        }
    }
    // A closed standard output must not kill the run before it reports its status.
    (void)signal(SIGPIPE, SIG_IGN);
}

void sleep_for_ever()
{
    // The signals that end a run are blocked here and taken by the signal
    // thread alone, so no handler ever returns into this pause.
    for (;;)
        (void)pause();
}

void signal_name(int signal_number, char (&name)[32])
{
    switch (signal_number) {
    case SIGTERM:
        (void)std::snprintf(name, sizeof name, "SIGTERM");
        return;
    case SIGINT:
        (void)std::snprintf(name, sizeof name, "SIGINT");
        return;
    case SIGHUP:
        (void)std::snprintf(name, sizeof name, "SIGHUP");
        return;
    default:
        (void)std::snprintf(name, sizeof name, "signal %d", signal_number);
    }
}
