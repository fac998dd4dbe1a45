// Call logs long enough that a run of tabrik takes a while, and ways to catch it in the middle.
#ifndef TABRIK_LONG_RUN_H
#define TABRIK_LONG_RUN_H

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "mailbox.h"

// Enough calls that a run takes a while to write its reports.
constexpr int calls_per_log = 20000;

inline std::string long_log()
{
    std::string log;
    log.reserve(static_cast<std::size_t>(calls_per_log) * 189);
    call_fields call;
    for (int i = 0; i < calls_per_log; ++i) {
        call.direction = 1 + i % 2;
        call.minute = i % 60;
        call.received = i;
        log += make_call_record(call);
    }
    return log;
}

/// The twelve final reports of a mailbox, by file name.
inline std::map<std::string, std::string> final_reports(const mailbox& box)
{
    std::map<std::string, std::string> reports;
    for (const char* name : report_names) {
        for (const char* extension : {".ASC", ".ANS"}) {
            std::string file = std::string(name) + extension;
            reports[file] = file_bytes(box.report(file));
        }
    }
    return reports;
}

/// Waits until `waiting` is blocked on a lock of the file system (it shows
/// in /proc/locks); false when `waiting`, or `holding` unless -1, ended first.
inline bool wait_until_blocked(pid_t waiting, pid_t holding = -1)
{
    const std::string mark = " " + std::to_string(waiting) + " ";
    for (;;) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line))
            if (line.find("->") != std::string::npos && line.find(mark) != std::string::npos)
                return true;
        if ((holding != -1 && has_ended(holding)) || has_ended(waiting))
            return false;
        std::this_thread::yield();
    }
}

/// Waits until `name` holds more than `size` bytes; false when the program
/// `pid` ended first (it is then waited for, its status in `status`).
inline bool wait_for_size(const std::string& name, long long size, pid_t pid, int& status)
{
    for (;;) {
        struct stat s;
        if (stat(name.c_str(), &s) == 0 && s.st_size > size)
            return true;
        if (has_ended(pid)) {
            status = wait_program(pid);
            return false;
        }
        std::this_thread::yield();
    }
}

#endif
