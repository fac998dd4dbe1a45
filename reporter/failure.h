// What went wrong in a run: one small value, carried up unchanged to the run.
#ifndef TABRIK_FAILURE_H
#define TABRIK_FAILURE_H

#include <cstddef>

/// The step that failed.
enum class failure_step : unsigned char {
    none,            // nothing failed
    open,            // opening a file to read it: a call log, rufzahl.cfg
    list,            // listing a directory to find a name in another letter case
    find_directory,  // opening the log directory, which must be one
    read,            // reading a call log or rufzahl.cfg
    close_input,     // closing a call log after reading it
    read_clock,      // reading the local date
    form_name,       // forming a file name from the settings
    open_directory,  // opening the report directory to lock it
    lock,            // locking it
    create,          // creating a temporary report file
    write,           // writing a report file
    sync,            // syncing a report file
    keep_open,       // keeping a second descriptor of a report file for the check after its rename
    close,           // closing a report file
    rename,          // renaming a temporary report file over its final name
    sync_directory,  // syncing the report directory after the renames
    allocate,        // allocating memory
    count,           // no step: how many there are, for the table of their texts (messages.h)
};

/// Why it failed, where the operating system's errno does not say it.
enum class failure_cause : unsigned char {
    system,            // `error` says why
    not_regular_file,  // `type` says what it is instead
    too_long,          // a setting or a name beyond name_size - 1 characters (configuration.h)
    foreign_link,      // a symbolic link owned by someone other than the running user and root
    foreign_hard_link, // a run of an ordinary user: a file of several names that its directory's owner does not own
    foreign_file,      // a root run: a file that those who may write its directory may not read
    foreign_owner,     // a file owned by someone other than root and the directory's owner
    lock_timed_out,    // another run held the lock for longer than a run may wait
    lock_held_shared,  // a shared lock, which no run takes, held for longer than a run may wait
    linked_lock_file,  // a lock file that has other names too
    wide_lock_file,    // a lock file open to more than those who may write its directory
    log_shrank,        // the call log ended before the size it had when it was opened
    log_too_large,     // a call log larger than call_log_bound
    log_sparse,        // a call log of far fewer blocks on disk than its size: holes
    report_replaced,   // after the rename the final name no longer names the file written
    count,             // no cause: how many there are, for the table of their texts (messages.h)
};

/// What a file found where a regular file was expected is.
enum class file_type : unsigned char {
    unknown, directory, fifo, socket, character_device, block_device, symbolic_link,
    count,  // no type: how many there are, for the table of their texts (messages.h)
};

/// Bytes of the path kept in a failure; a longer path is cut.
constexpr std::size_t failure_file_size = 256;

/// A failure: what failed, on which file, and why.  A default value means
/// that nothing failed.
struct failure {
    failure_step step = failure_step::none;
    failure_cause cause = failure_cause::system;
    file_type type = file_type::unknown;  // for not_regular_file
    int error = 0;                        // errno, for failure_cause::system
    int kind = 0;                         // report kind 1-6 being written, 0 before or outside one
    char file[failure_file_size] = {};    // the path as the program used it; empty when none

    explicit operator bool() const { return step != failure_step::none; }
};

/// A failure of `step` on `file` (or nullptr) for the system's reason `error`.
failure system_failure(failure_step step, const char* file, int error);

/// A failure of `step` on the file `name` in `directory` for the system's reason `error`.
failure system_failure_in(failure_step step, const char* directory, const char* name, int error);

/// The path of the file `name` in `directory` (nullptr: none), as a failure
/// names it: cut to failure_file_size - 1 bytes.
struct failure_path {
    char text[failure_file_size];
};
failure_path path_in(const char* directory, const char* name);

/// A failure of `step` on `file` (or nullptr) for a reason of the program's own.
failure own_failure(failure_step step, const char* file, failure_cause cause);

/// True when `f` is an open or listing that found no such file: a call log
/// that does not exist is no failure, its kind is skipped.
bool is_missing(const failure& f);

#endif
