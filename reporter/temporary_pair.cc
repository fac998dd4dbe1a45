// Implementation details: every temporary report file is created while the
// registry's mutex is held, and its kind is entered in the registry in the
// same step; it leaves the registry once it is renamed or removed.  The
// signal path takes the mutex and never gives it back, so after it has looked
// no temporary file can come into being before the process ends.
#include "temporary_pair.h"

#include <mutex>

namespace {

// A rename that fails is tried this many times in all.
constexpr int rename_attempts = 3;

// Guards in_flight, and every creation of a temporary file.
std::mutex registry_mutex;
// The names of each kind whose temporary files may exist, by kind number - 1.
const kind_files* in_flight[report_kind_count];

void set_in_flight(const report_kind& kind, const kind_files* files)
{
    std::lock_guard<std::mutex> guard(registry_mutex);
    in_flight[kind.number - 1] = files;
}

failure rename_with_retries(const char* from, const char* to)
{
    failure f;
    for (int attempt = 0; attempt < rename_attempts; ++attempt)
        if (!(f = replace_file(from, to)))
            break;
    return f;
}

}  // namespace

failure create_temporary_pair(const report_kind& kind, const kind_files& files, report_pair& pair)
{
    std::lock_guard<std::mutex> guard(registry_mutex);
    unique_fd plain, coloured;
    failure f = create_new_file(files.plain_temporary, plain);
    if (!f)
        f = create_new_file(files.coloured_temporary, coloured);
    if (f)
        return f;  // the plain file, if created, stays empty: it is closed here
    attach_report_file(pair.plain, std::move(plain), files.plain_temporary);
    attach_report_file(pair.coloured, std::move(coloured), files.coloured_temporary);
    in_flight[kind.number - 1] = &files;
    return {};
}

void discard_temporary_pair(const report_kind& kind, const kind_files& files, report_pair& pair)
{
    close_unfinished_report_file(pair.plain);
    close_unfinished_report_file(pair.coloured);
    remove_temporary_pair(kind, files);
}

void remove_temporary_pair(const report_kind& kind, const kind_files& files)
{
    // A temporary file that cannot be removed is replaced by the next run.
    (void)remove_file(files.plain_temporary);
    (void)remove_file(files.coloured_temporary);
    set_in_flight(kind, nullptr);
}

failure install_report_pair(const report_kind& kind, const kind_files& files, const run_lock& lock)
{
    // A rename replaces its target atomically, so a reader finds the old report or the new one.
    failure f = rename_with_retries(files.plain_temporary, files.plain_final);
    if (!f)
        f = rename_with_retries(files.coloured_temporary, files.coloured_final);
    set_in_flight(kind, nullptr);
    if (!f)
        f = sync_directory(lock.directory_fd.get(), lock.directory);
    return f;
}

void remove_temporaries_in_flight()
{
    registry_mutex.lock();  // held until the process ends
    for (const kind_files* files : in_flight) {
        if (files) {
            (void)remove_file(files->plain_temporary);
            (void)remove_file(files->coloured_temporary);
        }
    }
}
