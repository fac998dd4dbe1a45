// The signals that end a run, on Windows: SIGTERM and SIGINT through the C
// library's handlers.
#include "signals.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Set by catch_termination for the signal handler.
void (*termination_clean_up)(int);
int termination_status;

void on_termination(int signal_number)
{
    termination_clean_up(signal_number);
    _exit(termination_status);
}

}  // namespace

void catch_termination(void (*clean_up)(int signal_number), int status)
{
    termination_clean_up = clean_up;
    termination_status = status;
    (void)std::signal(SIGTERM, on_termination);
    (void)std::signal(SIGINT, on_termination);
}

void sleep_for_ever()
{
    for (;;)
        Sleep(INFINITE);
}

void signal_name(int signal_number, char (&name)[32])
{
    if (signal_number == SIGINT)
        (void)std::snprintf(name, sizeof name, "SIGINT");
    else if (signal_number == SIGTERM)
        (void)std::snprintf(name, sizeof name, "SIGTERM");
    else
        (void)std::snprintf(name, sizeof name, "signal %d", signal_number);
}
