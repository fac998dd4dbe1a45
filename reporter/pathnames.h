// The fixed names of tabrik's files, so that one file shows them all.  The
// call logs' and the reports' names (OUTY.ASC, OUTY.$$1, ...) are each
// kind's, in its row of the kind table (kind_table.h); the system log's
// socket is both programs' (paths.h).
#ifndef TABRIK_PATHNAMES_H
#define TABRIK_PATHNAMES_H

/// The configuration file, in the current directory.
inline constexpr char configuration_name[] = "rufzahl.cfg";

/// The lock file in the report directory.  Only those who may write the
/// directory may open it, so no mere reader can hold a run up.
inline constexpr char lock_file_name[] = "tabrik.lock";

#endif
