// Runs a built program in a directory, at a fixed time, and collects what it did.
#ifndef TABRIK_RUN_PROGRAM_H
#define TABRIK_RUN_PROGRAM_H

#include <ctime>
#include <string>
#include <vector>

struct program_result {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    std::string output;  // everything written to standard output and standard error
};

/// Runs `program` with `args` in `directory` under libfaketime, the clock set to
/// `now` (seconds since the epoch); `environment` entries ("NAME=value") are added.
program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory, std::time_t now,
                           const std::vector<std::string>& environment = {});

/// Seconds since the epoch of noon UTC on a day, so that the day is the same in
/// every time zone of the system within twelve hours of UTC.
std::time_t noon_utc(int year, int month, int day);

#endif
