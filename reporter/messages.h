// Every text of tabrik that is not a report: the console's two messages and
// the words of the system log.
#ifndef TABRIK_MESSAGES_H
#define TABRIK_MESSAGES_H

/// The name under which tabrik writes to the system log.
inline constexpr char log_ident[] = "tabrik";

/// The name of the configuration file, in the current directory.
inline constexpr char configuration_name[] = "rufzahl.cfg";

// The console.
inline constexpr char missing_configuration_message[] = "\nUnable to open RUFZAHL.CFG in current directory!\n";
inline constexpr char long_setting_message[] = "\nSetting too long in RUFZAHL.CFG!\n";

// The system log.  A failure's line is "FILE: WHAT: WHY; CONSEQUENCE".
inline constexpr char failure_line[] = "%s: %s: %s; %s";
inline constexpr char failure_line_without_file[] = "%s: %s; %s";

// What failed, by failure_step.
inline constexpr char step_open[] = "cannot open";
inline constexpr char step_list[] = "cannot list its directory";
inline constexpr char step_find_directory[] = "cannot find the log directory";
inline constexpr char step_read[] = "cannot read";
inline constexpr char step_close_input[] = "cannot close";
inline constexpr char step_read_clock[] = "cannot read the clock";
inline constexpr char step_form_name[] = "cannot form the report and call-log names";
inline constexpr char step_open_directory[] = "cannot open the report directory";
inline constexpr char step_lock[] = "cannot lock";
inline constexpr char step_create[] = "cannot create";
inline constexpr char step_write[] = "cannot write";
inline constexpr char step_sync[] = "cannot sync";
inline constexpr char step_close[] = "cannot close";
inline constexpr char step_rename[] = "cannot rename over its final name";
inline constexpr char step_sync_directory[] = "cannot sync the report directory";
inline constexpr char step_start_thread[] = "cannot start a thread";
inline constexpr char step_allocate[] = "cannot allocate memory";
inline constexpr char step_cancel[] = "stopped";

// Why, where the errno does not say it, by failure_cause.
inline constexpr char cause_not_regular_file[] = "not a regular file (%s)";
inline constexpr char cause_too_long[] = "a setting or name longer than 120 characters";
inline constexpr char cause_foreign_link[] = "a symbolic link of another user, not followed";
inline constexpr char cause_foreign_hard_link[] =
    "a hard link to a file of someone other than the directory's owner, not read";
inline constexpr char cause_foreign_owner[] = "belongs to someone other than root and the directory's owner";
inline constexpr char cause_lock_timed_out[] = "another run held the lock for %u seconds";
inline constexpr char cause_linked_lock_file[] = "has other names too (hard links)";
inline constexpr char cause_wide_lock_file[] = "open to more than those who may write the directory";
inline constexpr char cause_log_shrank[] = "shorter than when it was opened";
inline constexpr char cause_report_replaced[] = "another file stands there after the rename";

// What a file found where a regular file was expected is, by file_type.
inline constexpr char type_unknown[] = "of an unknown kind";
inline constexpr char type_directory[] = "a directory";
inline constexpr char type_fifo[] = "a FIFO";
inline constexpr char type_socket[] = "a socket";
inline constexpr char type_character_device[] = "a character device";
inline constexpr char type_block_device[] = "a block device";
inline constexpr char type_symbolic_link[] = "a symbolic link";

// What the failure leaves.
inline constexpr char kept_from_kind[] = "%s and later reports kept";
inline constexpr char kept_last_kind[] = "%s reports kept";
inline constexpr char kept_all[] = "no report touched";
inline constexpr char kept_after_rename[] = "its temporary file stays, %s and later reports kept";
inline constexpr char kept_after_last_rename[] = "its temporary file stays";
inline constexpr char replaced_report[] = "%s is not this run's report, %s and later reports kept";
inline constexpr char replaced_last_report[] = "%s is not this run's report";

// The other lines.
inline constexpr char signal_line[] = "ended by %s while writing %s; temporary files removed";
inline constexpr char signal_line_between_kinds[] = "ended by %s; temporary files removed";
inline constexpr char waiting_line[] = "waiting for another run's lock %s";
inline constexpr char missing_logs_line[] = "no call log %s; %s not written";

#endif
