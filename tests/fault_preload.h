// Runs under tests/io_fault_preload.cc: what it is asked to do, and what it saw.
#ifndef TABRIK_FAULT_PRELOAD_H
#define TABRIK_FAULT_PRELOAD_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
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
/// It comes first of the preloads, so that it sees every call before another
/// preload answers it (the system log's, say).
inline void add_fault_preload(program_setup& setup, const chosen_calls& chosen, const std::string& report_name)
{
    setup.preloads.insert(setup.preloads.begin(), IO_FAULT_PRELOAD);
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

/// Chooses further calls besides those of add_fault_preload (at most two
/// more): say, threads that cannot be started, and a write that fails.  The
/// mode "signal" sends the signal `error` just before the chosen call and
/// goes on as IO_FAULT_SIGNAL_WAIT says (tests/io_fault_preload.cc).
inline void add_more_calls(program_setup& setup, const chosen_calls& chosen)
{
    int n = 1;
    for (const std::string& e : setup.environment)
        n += e.rfind("IO_FAULT_MORE_", 0) == 0;
    setup.environment.push_back("IO_FAULT_MORE_" + std::to_string(n) + "=" + chosen.operation + " " +
                                chosen.file_class + " " + std::to_string(chosen.first) + " " +
                                std::to_string(chosen.count) + " " + chosen.mode + " " +
                                std::to_string(chosen.error) + " " + std::to_string(chosen.size) + " " +
                                (chosen.pause.empty() ? "-" : chosen.pause));
}

/// One event of a run, as the preload traces it: a call on a file (create,
/// open, read, write, sync, lock, close, rename, unlink), a chosen call acting
/// (fault), a signal sent (raise) or taken (signal), the signal thread's
/// claim of the end (claim), a thread that waits for ever (sleep), the run
/// joining a thread (join), a line sent to the system log (send).
struct trace_event {
    unsigned long seq = 0;  // the order of the events, over every thread
    long thread = 0;
    std::string event, file_class, name;  // name: the last part of the file's name, or "-"
    long long result = 0;  // of the call (minus the errno when it failed), the bytes read or written, the signal
    std::string text;      // the target of a rename, "ex", "ex-nb" or "un" of a lock, the line sent
};

/// Traces the run of `setup`, which has the preload, into `name`.
inline void add_trace(program_setup& setup, const std::string& name)
{
    setup.environment.push_back("IO_FAULT_TRACE=" + name);
    std::remove(name.c_str());
}

/// The events of a traced run in their order.
inline std::vector<trace_event> read_trace(const std::string& name)
{
    std::vector<trace_event> events;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        trace_event e;
        if (fields >> e.seq >> e.thread >> e.event >> e.file_class >> e.name >> e.result) {
            std::getline(fields >> std::ws, e.text);
            events.push_back(e);
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const trace_event& a, const trace_event& b) { return a.seq < b.seq; });
    return events;
}

/// The trace, one event a line, for a row's message.
inline std::string trace_text(const std::vector<trace_event>& events)
{
    std::string text;
    for (const trace_event& e : events)
        text += std::to_string(e.seq) + " " + std::to_string(e.thread) + " " + e.event + " " + e.name + " " +
                std::to_string(e.result) + " " + e.text + "\n";
    return text;
}

inline bool is_temporary(const trace_event& e)
{
    return e.name.find(".$$") != std::string::npos;
}

/// The temporary report files that exist, by the trace, just before event
/// `before` (an index into `events`): created and neither renamed nor removed.
inline std::set<std::string> temporaries_before(const std::vector<trace_event>& events, std::size_t before)
{
    std::set<std::string> existing;
    for (std::size_t i = 0; i < before && i < events.size(); ++i) {
        const trace_event& e = events[i];
        if (!is_temporary(e) || e.result < 0)
            continue;
        if (e.event == "create")
            existing.insert(e.name);
        else if (e.event == "unlink" || e.event == "rename")
            existing.erase(e.name);
    }
    return existing;
}

/// The index of the first event from `from` on for which `is` holds, or events.size().
template <typename Is>
std::size_t first_event(const std::vector<trace_event>& events, Is is, std::size_t from = 0)
{
    for (std::size_t i = from; i < events.size(); ++i)
        if (is(events[i]))
            return i;
    return events.size();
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
