// Implementation details: both files of a pair are created while the
// registry's mutex is held, and the pair is entered in the registry in the
// same step; it leaves the registry when its files are renamed or removed,
// both under the mutex too, and both renames of a pair are made under it.
// The registry holds the pairs themselves, each of which leaves it before
// it goes out of scope, so the signal path never reads what has gone.  The
// signal path claims the end of the run (run_end.h) and then takes the mutex
// and never gives it back; whoever takes the mutex after the claim stops
// there.  So no temporary file comes into being after the signal path has
// looked, and no kind is left with one report new and the other old, before
// it ends the process.
#include "temporary_pair.h"

#include <mutex>

#include "run_end.h"

namespace {

// Guards in_flight, every creation of a temporary file and every installation.
std::mutex registry_mutex;

// The pairs whose files may exist, by kind number - 1.
temporary_pair* in_flight[report_kind_count];

// For a thread that takes the mutex after the signal path has begun: it
// starts nothing new, so that no kind is created or installed after the
// signal, and stops there until the signal path has ended the process.
void stop_if_signal_is_ending(std::unique_lock<std::mutex>& guard)
{
    if (!signal_is_ending())
        return;
    guard.unlock();
    wait_for_signal_end();
}

// Removes both files and takes the pair out of the registry; under the mutex.
void remove_both(temporary_pair& pair)
{
    // A temporary file that cannot be removed is replaced by the next run.
    (void)remove_file_in(*pair.reports, pair.files->plain_temporary);
    (void)remove_file_in(*pair.reports, pair.files->coloured_temporary);
    in_flight[pair.kind->number - 1] = nullptr;
    pair.kind = nullptr;
}

failure rename_with_retries(const temporary_pair& pair, const char* from, const char* to)
{
    failure f;
    for (int attempt = 0; attempt < rename_attempts; ++attempt)
        if (!(f = replace_file_in(*pair.reports, from, to)))
            break;
    return f;
}

// Renames one file of the pair and checks that the final name is the file written.
failure install_one(const temporary_pair& pair, const char* from, const char* to, const unique_fd& kept)
{
    failure f = rename_with_retries(pair, from, to);
    return f ? f : check_same_file_in(*pair.reports, to, kept.get(), failure_step::rename);
}

}  // namespace

temporary_pair::~temporary_pair()
{
    discard_temporary_pair(*this);
}

failure create_temporary_pair(temporary_pair& pair, const report_kind& kind, const kind_files& files,
                              const directory& reports, report_pair& report, const std::atomic<bool>& cancel,
                              bool& cancelled)
{
    std::unique_lock<std::mutex> guard(registry_mutex);
    stop_if_signal_is_ending(guard);
    // Set before the failed kind's files are removed under this mutex, so
    // seen here by a kind that waited for them.
    cancelled = cancel.load();
    if (cancelled)
        return {};
    pair.files = &files;
    pair.reports = &reports;
    unique_fd plain;
    unique_fd coloured;
    failure f = create_new_file_in(reports, files.plain_temporary, plain);
    if (f)
        return f;
    if ((f = create_new_file_in(reports, files.coloured_temporary, coloured))) {
        plain.reset();  // never written
        (void)remove_file_in(reports, files.plain_temporary);  // replaced by the next run else
        return f;
    }
    attach_report_file(report.plain, std::move(plain), path_in(reports.path, files.plain_temporary).text);
    attach_report_file(report.coloured, std::move(coloured), path_in(reports.path, files.coloured_temporary).text);
    pair.kind = &kind;
    in_flight[kind.number - 1] = &pair;
    return {};
}

bool has_files(const temporary_pair& pair)
{
    std::lock_guard<std::mutex> guard(registry_mutex);
    return pair.kind != nullptr;
}

failure close_temporary_pair(temporary_pair& pair, report_pair& report)
{
    failure f = duplicate_file(report.plain.fd.get(), report.plain.name, pair.plain);
    if (!f)
        f = duplicate_file(report.coloured.fd.get(), report.coloured.name, pair.coloured);
    failure plain = close_report_file(report.plain);
    failure coloured = close_report_file(report.coloured);
    return f ? f : plain ? plain : coloured;
}

void discard_temporary_pair(temporary_pair& pair, report_pair* report)
{
    if (report) {
        close_unfinished_report_file(report->plain);
        close_unfinished_report_file(report->coloured);
    }
    pair.plain.reset();
    pair.coloured.reset();
    std::unique_lock<std::mutex> guard(registry_mutex);
    if (pair.kind)
        remove_both(pair);
}

failure install_temporary_pair(temporary_pair& pair)
{
    failure f;
    {
        std::unique_lock<std::mutex> guard(registry_mutex);
        stop_if_signal_is_ending(guard);
        // A rename replaces its target atomically, so a reader finds the old report or the new one.
        f = install_one(pair, pair.files->plain_temporary, pair.files->plain_final, pair.plain);
        if (!f)
            f = install_one(pair, pair.files->coloured_temporary, pair.files->coloured_final, pair.coloured);
        // Installed, or left as the failure says: no longer the pair's to remove.
        in_flight[pair.kind->number - 1] = nullptr;
        pair.kind = nullptr;
    }
    pair.plain.reset();
    pair.coloured.reset();
    return f ? f : sync_directory(*pair.reports);
}

int remove_temporaries_in_flight()
{
    registry_mutex.lock();  // held until the process ends
    int first = 0;
    for (temporary_pair* pair : in_flight) {
        if (!pair)
            continue;
        if (first == 0)
            first = pair->kind->number;
        remove_both(*pair);
    }
    return first;
}
