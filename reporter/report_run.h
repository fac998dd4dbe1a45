// The run of tabrik: options, configuration, the six report kinds, installation.
#ifndef TABRIK_REPORT_RUN_H
#define TABRIK_REPORT_RUN_H

#include <cstddef>
#include <cstdio>

#include "report_page.h"

/// Separator that ends each directory of the configuration.
#ifdef _WIN32
constexpr char directory_separator = '\\';
#else
constexpr char directory_separator = '/';
#endif

/// Size of the buffer of each setting and each file name: at most 120 characters.
constexpr std::size_t name_size = 121;

/// Exit statuses of a run.
constexpr int status_failed = 1;
constexpr int status_complete = 6;

/// The switches set by options.
struct run_options {
    bool no_yearly = false;   // -j -J -y -Y: kinds 1 and 4 suppressed
    bool no_monthly = false;  // -m -M: kinds 2 and 5 suppressed
};

/// The settings of rufzahl.cfg; each directory ends in a separator.
struct run_settings {
    char system_name[name_size];
    char report_directory[name_size];
    char log_directory[name_size];
};

/// What read_configuration found.
enum class configuration_result { read, missing, too_long };

/// The five file names of one report kind.
struct kind_names {
    char call_log[name_size];
    char plain_temporary[name_size];
    char coloured_temporary[name_size];
    char plain_final[name_size];
    char coloured_final[name_size];
};

/// Sets the switches of every argument after the program name that is an option.
run_options read_options(int argc, const char* const* argv);

/// Reads the three settings from the configuration file `name` (looked up
/// without regard to letter case when no file of that exact name exists) and
/// ends both directories in a separator.  `missing` when it cannot be opened or
/// read, `too_long` when a setting exceeds 120 characters.
configuration_result read_configuration(const char* name, run_settings& settings);

/// Forms the names of report kind 1-6.  False when one would exceed 120 characters.
bool form_kind_names(int kind, const run_settings& settings, const run_date& date, kind_names& names);

/// Opens `name` for reading as bytes; when no file of that exact name exists,
/// a file in the same directory whose name differs only in letter case.
std::FILE* open_ignoring_case(const char* name);

/// Writes and installs the report pair of one kind.  False when the run must
/// end with status 1; the kind's previous final reports are then untouched.
bool process_report_kind(int kind, const run_settings& settings, const run_date& date);

/// Renames both temporary files over their final names, plain first.
/// False when a rename keeps failing; that temporary file then stays.
bool install_report_pair(const kind_names& names);

/// Reads the local calendar date of the system's time zone, whatever TZ says.
/// False when the clock cannot be read.
bool read_run_date(run_date& date);

/// The whole run; returns the exit status.
int run_tabrik(int argc, const char* const* argv);

#endif
