// The run of tabrik: options, configuration, the report kinds in order, the exit status.
#ifndef TABRIK_REPORT_RUN_H
#define TABRIK_REPORT_RUN_H

#include "kind_table.h"

/// Exit statuses of a run.
constexpr int status_failed = 1;
constexpr int status_complete = 6;

/// The switches set by options.
struct run_options {
    bool no_yearly = false;   // -j -J -y -Y: kinds 1 and 4 suppressed
    bool no_monthly = false;  // -m -M: kinds 2 and 5 suppressed
};

/// Sets the switches of every argument after the program name that is an option.
run_options read_options(int argc, const char* const* argv);

/// True when a switch of `options` suppresses `kind`.
bool is_suppressed(const report_kind& kind, const run_options& options);




/// The whole run; returns the exit status.
int run_tabrik(int argc, const char* const* argv);

#endif
