// What a program sends to the system log, captured by a preload instead of
// the machine's log daemon.
#ifndef TABRIK_CAPTURED_LOG_H
#define TABRIK_CAPTURED_LOG_H

#include <fstream>
#include <string>
#include <vector>

#include "mailbox.h"

// The lines a run sent to the system log, captured by the preload.
struct captured_log {
    temporary_directory directory;
    std::string file = directory / "log";

    // An unprivileged run must be able to write it.
    captured_log()
    {
        fs::permissions(directory.path, fs::perms::all);
        put_file(file, "");
        fs::permissions(file, fs::perms::all);
    }

    void prepare(program_setup& setup) const
    {
        setup.preloads.push_back(SYSLOG_CAPTURE_PRELOAD);
        setup.environment.push_back("TABRIK_SYSLOG_CAPTURE=" + file);
    }
    std::vector<std::string> lines(const std::string& priority) const
    {
        std::vector<std::string> found;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(priority + " tabrik ", 0) == 0)
                found.push_back(line.substr(priority.size() + 8));
        return found;
    }
    std::string all() const { return file_bytes(file); }
};

#endif
