// The run of tabrik: options, configuration, the six report kinds, installation.
#ifndef TABRIK_REPORT_RUN_H
#define TABRIK_REPORT_RUN_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "call_record.h"
#include "configuration.h"
#include "platform.h"
#include "report_page.h"

/// Exit statuses of a run.
constexpr int status_failed = 1;
constexpr int status_complete = 6;

/// The switches set by options.
struct run_options {
    bool no_yearly = false;   // -j -J -y -Y: kinds 1 and 4 suppressed
    bool no_monthly = false;  // -m -M: kinds 2 and 5 suppressed
};

/// One row of the table of report kinds 1 to 6.
struct report_kind {
    int number;               // 1-6, which selects the title
    report_period period;     // whose call log is read, and which switch suppresses it
    std::int32_t direction;   // of the calls selected: 1 incoming, 2 outgoing
    const char* plain_temporary;  // formats of the report names, "%s" the report directory
    const char* coloured_temporary;
    const char* plain_final;
    const char* coloured_final;
};

/// The report kinds in the order of the run.
extern const report_kind report_kinds[6];

/// The five file names of one report kind.
struct kind_files {
    char call_log[name_size];
    char plain_temporary[name_size];
    char coloured_temporary[name_size];
    char plain_final[name_size];
    char coloured_final[name_size];
};

/// Sets the switches of every argument after the program name that is an option.
run_options read_options(int argc, const char* const* argv);

/// Forms the file names of `kind`.  False when one would exceed 120 characters.
bool form_kind_files(const report_kind& kind, const run_settings& settings, const run_date& date,
                     kind_files& files);

/// The report directory while a run writes into it: locked from before the
/// first temporary file until the run ends.
struct report_directory {
    const char* name = nullptr;
    file_descriptor fd = no_file;
    bool tried = false;  // to lock it: a failure is not tried again
    std::mutex mutex;    // the kinds written at once take the lock one at a time
};

/// Takes the lock on the report directory unless the run holds it already,
/// waiting while another run holds it.  False when it cannot be opened.
bool hold_report_directory(report_directory& directory);

/// What process_report_kind did with a kind.
enum class kind_outcome {
    skipped,  // its call log does not exist: its reports stay as they are
    written,  // both temporary files are complete on disk, to be installed
    failed,   // the run must end with status 1, the kind's final reports untouched
};

/// Writes the report pair of one kind under its temporary names, flushed,
/// synced and closed, taking the lock on the report directory first.  A
/// kind that fails leaves no temporary file, but for the empty plain one when
/// the coloured one cannot be created.  With `cancel` set, the kind fails at
/// its next flush.
kind_outcome process_report_kind(const report_kind& kind, const kind_files& files, const run_settings& settings,
                                 const run_date& date, report_directory& directory, report_pair& pair,
                                 call_log& log, const std::atomic<bool>& cancel);

/// Renames both temporary files over their final names, plain first, and
/// syncs the directory.  False when a rename keeps failing (that temporary
/// file then stays) or the sync fails.
bool install_report_pair(const kind_files& files, const report_directory& directory);

/// Threads that write report kinds while the run installs them in order.
constexpr int report_workers = 3;

/// The whole run; returns the exit status.
int run_tabrik(int argc, const char* const* argv);

#endif
