// Runs a built program in a directory, at a fixed time, and collects what it did.
#ifndef TABRIK_RUN_PROGRAM_H
#define TABRIK_RUN_PROGRAM_H

#include <sys/types.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

struct program_result {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    std::string output;  // everything written to standard output and standard error
};

/// How to start a program.
struct program_setup {
    std::time_t now;                       // the clock, in seconds since the epoch
    std::vector<std::string> args;
    std::vector<std::string> environment;  // "NAME=value" entries added
    bool unprivileged = false;             // when root, run as nobody, so that permissions hold
    long long file_size_limit = -1;        // bytes a file may grow to (a full disk, SIGXFSZ as by default), or -1
    bool output_closed = false;            // standard output a pipe whose reader has gone
    bool hangup_ignored = false;           // SIGHUP ignored, as under nohup
    std::vector<std::string> preloads;     // libraries preloaded after libfaketime
    int umask = -1;                        // of the program, or -1 for the test's own
    // Seconds from its start after which the test process kills the program
    // with SIGKILL, which it can neither block nor catch, and fails the test:
    // a run that hangs fails its test instead of stopping the suite.
    unsigned time_limit = 60;

    program_setup(std::time_t now_, std::vector<std::string> args_ = {}, std::vector<std::string> environment_ = {})
        : now(now_), args(std::move(args_)), environment(std::move(environment_))
    {
    }
};

/// Runs `program` in `directory` under libfaketime and waits for it as
/// wait_program does.
program_result run_program(const std::string& program, const std::string& directory, const program_setup& setup);

/// Starts `program` as run_program does; returns its process id, or -1 (with
/// a test failure) when it could not be started.  Its output is kept only for
/// wait_program's check.  Called from the test's own thread, as the other
/// functions of a started program.
pid_t start_program(const std::string& program, const std::string& directory, const program_setup& setup);

/// Waits for a started program, killing it at its time limit, and reaps it.
/// Fails the test when it was killed at the limit or printed a sanitizer's
/// report.  Its exit status, or -1 when it did not exit normally.
int wait_program(pid_t pid);

/// Waits for a started program as wait_program does; the signal that ended
/// it, or 0 when it exited.
int wait_program_for_signal(pid_t pid);

/// True when the started program `pid` has ended; it is left to wait_program
/// to reap.  A program past its time limit is killed here, so that a test
/// that waits for something the program never does ends too.
bool has_ended(pid_t pid);

/// The user id and group id of unprivileged runs.
constexpr uid_t unprivileged_user = 65534;
constexpr gid_t unprivileged_group = 65534;

/// Seconds since the epoch of noon UTC on a day, so that the day is the same in
/// every time zone of the system within twelve hours of UTC.
std::time_t noon_utc(int year, int month, int day);

#endif
