// Every text of tabrik that is not a report: the console's two messages and
// the words of the system log.
#ifndef TABRIK_MESSAGES_H
#define TABRIK_MESSAGES_H

#include <cstddef>

#include "configuration.h"
#include "failure.h"
#include "pathnames.h"  // configuration_name, the file the console's messages speak of

/// The name under which tabrik writes to the system log.
inline constexpr char log_ident[] = "tabrik";

// The console.
inline constexpr char missing_configuration_message[] = "\nUnable to open RUFZAHL.CFG in current directory!\n";
inline constexpr char long_setting_message[] = "\nSetting too long in RUFZAHL.CFG!\n";

// The system log.  A failure's line is "FILE: WHAT: WHY; CONSEQUENCE".
inline constexpr char failure_line[] = "%s: %s: %s; %s";
inline constexpr char failure_line_without_file[] = "%s: %s; %s";

// What failed: a row for each failure_step, in its order.
struct step_text {
    failure_step step;
    const char* text;
};
inline constexpr step_text step_texts[] = {
    {failure_step::none, "stopped"},  // never said: a failure always has its step
    {failure_step::open, "cannot open"},
    {failure_step::list, "cannot list its directory"},
    {failure_step::find_directory, "cannot find the log directory"},
    {failure_step::read, "cannot read"},
    {failure_step::close_input, "cannot close"},
    {failure_step::read_clock, "cannot read the clock"},
    {failure_step::form_name, "cannot form the report and call-log names"},
    {failure_step::open_directory, "cannot open the report directory"},
    {failure_step::lock, "cannot lock"},
    {failure_step::create, "cannot create"},
    {failure_step::write, "cannot write"},
    {failure_step::sync, "cannot sync"},
    {failure_step::keep_open, "cannot keep it open for the check after the rename"},
    {failure_step::close, "cannot close"},
    {failure_step::rename, "cannot rename over its final name"},
    {failure_step::sync_directory, "cannot sync the report directory"},
    {failure_step::allocate, "cannot allocate memory"},
};

// Why: a row for each failure_cause, in its order, with the errno's text,
// the file's type (file_type_texts), the lock's bound in seconds or the call
// logs' bound in bytes where `argument` says so.
enum class cause_argument { error, none, file_type, lock_seconds, log_bytes };
struct cause_text {
    failure_cause cause;
    cause_argument argument;
    const char* format;
};
inline constexpr cause_text cause_texts[] = {
    {failure_cause::system, cause_argument::error, "%s"},
    {failure_cause::not_regular_file, cause_argument::file_type, "not a regular file (%s)"},
    {failure_cause::too_long, cause_argument::none, "a setting or name longer than 120 characters"},
    {failure_cause::foreign_link, cause_argument::none, "a symbolic link of another user, not followed"},
    {failure_cause::foreign_hard_link, cause_argument::none,
     "a hard link to a file of someone other than the directory's owner, not read"},
    {failure_cause::foreign_file, cause_argument::none,
     "a file that those who may write its directory may not read, not read"},
    {failure_cause::foreign_owner, cause_argument::none, "belongs to someone other than root and the directory's owner"},
    {failure_cause::lock_timed_out, cause_argument::lock_seconds, "another run held the lock for %u seconds"},
    {failure_cause::lock_held_shared, cause_argument::lock_seconds,
     "held by another process, not a run, for %u seconds"},
    {failure_cause::linked_lock_file, cause_argument::none, "has other names too (hard links)"},
    {failure_cause::wide_lock_file, cause_argument::none, "open to more than those who may write the directory"},
    {failure_cause::log_shrank, cause_argument::none, "shorter than when it was opened"},
    {failure_cause::log_too_large, cause_argument::log_bytes, "larger than a call log may be (%llu bytes)"},
    {failure_cause::log_sparse, cause_argument::none, "a file with holes, far larger than what it holds on disk"},
    {failure_cause::report_replaced, cause_argument::none, "another file stands there after the rename"},
};

// Whether `rows` hold a row for each value of their enumeration, in its
// order, so that a value's row is the one at its value.
template <typename row, typename value, std::size_t size>
constexpr bool one_row_each(const row (&rows)[size], value row::*key)
{
    if (size != static_cast<std::size_t>(value::count))
        return false;
    for (std::size_t i = 0; i < size; ++i)
        if (rows[i].*key != static_cast<value>(i))
            return false;
    return true;
}
static_assert(one_row_each(step_texts, &step_text::step), "a text for each failure_step, in its order");
static_assert(one_row_each(cause_texts, &cause_text::cause), "a text for each failure_cause, in its order");

// The first number written in `text`: 0 when there is none.
constexpr std::size_t first_number(const char* text)
{
    while (*text != '\0' && (*text < '0' || *text > '9'))
        ++text;
    std::size_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        number = number * 10 + static_cast<std::size_t>(*text - '0');
    return number;
}
static_assert(first_number(cause_texts[static_cast<std::size_t>(failure_cause::too_long)].format) == name_size - 1,
              "too_long's text names the longest setting and name, name_size - 1 characters");

// What a file found where a regular file was expected is, by file_type.
struct file_type_text {
    file_type type;
    const char* text;
};
inline constexpr file_type_text file_type_texts[] = {
    {file_type::unknown, "of an unknown kind"},
    {file_type::directory, "a directory"},
    {file_type::fifo, "a FIFO"},
    {file_type::socket, "a socket"},
    {file_type::character_device, "a character device"},
    {file_type::block_device, "a block device"},
    {file_type::symbolic_link, "a symbolic link"},
};
static_assert(one_row_each(file_type_texts, &file_type_text::type), "a text for each file_type, in its order");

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
