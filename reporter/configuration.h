// rufzahl.cfg: the system name, the report directory and the log directory.
#ifndef TABRIK_CONFIGURATION_H
#define TABRIK_CONFIGURATION_H

#include <cstddef>

#include "failure.h"

/// Size of the buffer of each setting and each file name, its end included:
/// each holds at most name_size - 1 characters.
constexpr std::size_t name_size = 121;

/// The settings of rufzahl.cfg; each directory ends in a separator.
struct run_settings {
    char system_name[name_size];
    char report_directory[name_size];
    char log_directory[name_size];
};

/// Reads the three settings from the configuration file `name` (looked up
/// without regard to letter case when no file of that exact name exists) and
/// ends both directories in a separator.  Fails when it cannot be opened or
/// read or is no regular file, and with failure_cause::too_long when a
/// setting exceeds name_size - 1 characters.
failure read_configuration(const char* name, run_settings& settings);

#endif
