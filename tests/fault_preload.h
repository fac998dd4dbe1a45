// Runs under tests/io_fault_preload.cc: what it is asked to do, and what it saw.
#ifndef TABRIK_FAULT_PRELOAD_H
#define TABRIK_FAULT_PRELOAD_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_program.h"

/// Calls the preload is to act on: calls `first` to `first` + `count` - 1 of
/// `operation` on files of `file_class` ("any" for every class).
struct chosen_calls {
    std::string operation;
    std::string file_class = "any";
    unsigned long first = 0;  // none when 0
    unsigned long count = 1;
    std::string mode = "fail";  // fail, short, shrink or pause
    int error = EIO;            // of a failed call
    long long size = 0;         // that a shrunk file is cut to
    std::string pause;          // the FIFO a paused call waits on
};

/// Every call from the chosen one on.
constexpr unsigned long every_later_call = ~0ul;

/// What the preload saw in one run.
struct preload_report {
    bool written = false;
    std::map<std::pair<std::string, std::string>, unsigned long> calls, succeeded;  // by operation and class
    std::map<std::string, unsigned long long> written_bytes;                        // by class
    // By class, the bytes written once an open of that class had failed; only
    // classes where one failed.
    std::map<std::string, unsigned long long> written_after_failed_open;
    unsigned int write_back_flags = 0;  // of every sync_file_range, or'ed
    unsigned long acted = 0;            // chosen calls that did what the mode says
};

/// Adds the preload to `setup`, acting on `chosen` and reporting to `report_name`.
inline void add_fault_preload(program_setup& setup, const chosen_calls& chosen, const std::string& report_name)
{
    setup.preloads.push_back(IO_FAULT_PRELOAD);
    std::vector<std::string> environment = {
        "IO_FAULT_REPORT=" + report_name,
        "IO_FAULT_OPERATION=" + chosen.operation,
        "IO_FAULT_CLASS=" + chosen.file_class,
        "IO_FAULT_CALL=" + std::to_string(chosen.first),
        "IO_FAULT_COUNT=" + std::to_string(chosen.count),
        "IO_FAULT_MODE=" + chosen.mode,
        "IO_FAULT_ERRNO=" + std::to_string(chosen.error),
        "IO_FAULT_SIZE=" + std::to_string(chosen.size),
        "IO_FAULT_PAUSE=" + chosen.pause,
    };
    setup.environment.insert(setup.environment.end(), environment.begin(), environment.end());
    std::remove(report_name.c_str());
}

/// Makes the files whose last name part matches `pattern` a class of their
/// own, "named", so that a row can choose the calls on one file.
inline void add_named_class(program_setup& setup, const std::string& pattern)
{
    setup.environment.push_back("IO_FAULT_NAME=" + pattern);
}

inline preload_report read_preload_report(const std::string& name)
{
    preload_report report;
    std::ifstream in(name);
    report.written = static_cast<bool>(in);
    std::string kind, operation, file_class;
    while (in >> kind) {
        if (kind == "calls" && in >> operation >> file_class)
            in >> report.calls[{operation, file_class}];
        else if (kind == "succeeded" && in >> operation >> file_class)
            in >> report.succeeded[{operation, file_class}];
        else if (kind == "written" && in >> file_class)
            in >> report.written_bytes[file_class];
        else if (kind == "written-after-failed-open" && in >> file_class)
            in >> report.written_after_failed_open[file_class];
        else if (kind == "write-back-flags")
            in >> report.write_back_flags;
        else if (kind == "acted")
            in >> report.acted;
    }
    return report;
}

/// Calls of `operation` on `file_class`, or on every class for "any".
inline unsigned long calls_of(const std::map<std::pair<std::string, std::string>, unsigned long>& counts,
                              const std::string& operation, const std::string& file_class)
{
    unsigned long n = 0;
    for (const auto& [key, count] : counts)
        if (key.first == operation && (file_class == "any" || key.second == file_class))
            n += count;
    return n;
}

inline unsigned long calls_of(const preload_report& report, const std::string& operation,
                              const std::string& file_class)
{
    return calls_of(report.calls, operation, file_class);
}

/// Waits until the program `pid` pauses at a chosen call on the FIFO `pause`;
/// returns the FIFO open for writing, to be closed when the program may go on,
/// or -1 when the program ended first.
inline int wait_for_pause(const std::string& pause, pid_t pid)
{
    for (;;) {
        // Opening for writing without waiting succeeds once the paused call has opened it for reading.
        int fd = open(pause.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (errno != ENXIO || has_ended(pid))
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

#endif
