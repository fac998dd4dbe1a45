// The signals that end a run: taken on a thread of their own, so that the
// run's temporary files are cleaned up before the process ends.
#ifndef TABRIK_SIGNALS_H
#define TABRIK_SIGNALS_H

/// From now on SIGPIPE is ignored, and SIGTERM, SIGINT and SIGHUP, unless
/// ignored when the program started (as under nohup), call `clean_up` with
/// the signal's number on a thread of its own and end the process with
/// `status`.  Call it before any other thread is started.
void catch_termination(void (*clean_up)(int signal_number), int status);

/// Sleeps until the process ends: no signal that catch_termination takes
/// wakes the calling thread.
[[noreturn]] void sleep_for_ever();

/// The name of a signal, as "SIGTERM".
void signal_name(int signal_number, char (&name)[32]);

#endif
