// Every text of envdate that is not the batch file: the words of the system log.
#ifndef ENVDATE_MESSAGES_H
#define ENVDATE_MESSAGES_H

/// The name under which envdate writes to the system log.
inline constexpr char log_ident[] = "envdate";

// The system log: "FILE: WHAT: WHY", or "WHAT: WHY" where there is no file.
inline constexpr char failure_line[] = "%s: %s: %s";
inline constexpr char failure_line_without_file[] = "%s: %s";

// What failed.
inline constexpr char step_read_clock[] = "cannot read the clock";
inline constexpr char step_open_directory[] = "cannot open its directory";
inline constexpr char step_create[] = "cannot create the new file beside it";
inline constexpr char step_permissions[] = "cannot give the new file its permissions";
inline constexpr char step_write[] = "cannot write";
inline constexpr char step_sync[] = "cannot sync";
inline constexpr char step_close[] = "cannot close";
inline constexpr char step_replace[] = "cannot replace";
inline constexpr char step_sync_directory[] = "cannot sync its directory";

#endif
