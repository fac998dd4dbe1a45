// The lines a run sends to the system log, captured by tests/syslog_capture_preload.cc.
#ifndef TABRIK_CAPTURED_LOG_H
#define TABRIK_CAPTURED_LOG_H

#include <fstream>
#include <string>
#include <vector>

#include "mailbox.h"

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
    /// tabrik's lines of `priority` ("err", "notice"), without priority and name.
    std::vector<std::string> lines(const std::string& priority) const
    {
        std::vector<std::string> found;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(priority + " tabrik ", 0) == 0)
                found.push_back(line.substr(priority.size() + 8));
        return found;
    }
    /// Every line, as "PRIORITY NAME MESSAGE", in the order written.
    std::vector<std::string> every_line() const
    {
        std::vector<std::string> found;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            found.push_back(line);
        return found;
    }
    std::string all() const { return file_bytes(file); }
};

#endif
