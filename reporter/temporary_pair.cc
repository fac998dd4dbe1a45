// Implementation details: every temporary report file is created while the
// registry's mutex is held, and its kind is entered in the registry in the
// same step; it leaves the registry once it is renamed or removed, and both
// renames of a kind are made under the mutex.  The signal path claims the
// end of the run (run_end.h) and then takes the mutex and never gives it
// back; whoever takes the mutex after the claim stops there.  So no
// temporary file comes into being after the signal path has looked, and no
// kind is left with one report new and the other old, before it ends the
// process.
#include "temporary_pair.h"

#include <mutex>

#include "report_kind.h"
#include "run_end.h"

namespace {

// A rename that fails is tried this many times in all.
constexpr int rename_attempts = 3;

// Guards in_flight, every creation of a temporary file and every installation.
std::mutex registry_mutex;

// For a thread that takes the mutex after the signal path has begun: it
// starts nothing new, so that no kind is created or installed after the
// signal, and stops there until the signal path has ended the process.
void stop_for_signal(std::unique_lock<std::mutex>& guard)
{
    guard.unlock();
    wait_for_signal_end();
}
// The report directory of each kind whose temporary files may exist, by kind number - 1.
const directory* in_flight[report_kind_count];

void remove_both(const report_kind& kind, const directory& reports)
{
    // A temporary file that cannot be removed is replaced by the next run.
    (void)remove_file_in(reports, kind.plain_temporary);
    (void)remove_file_in(reports, kind.coloured_temporary);
}

failure rename_with_retries(const directory& reports, const char* from, const char* to)
{
    failure f;
    for (int attempt = 0; attempt < rename_attempts; ++attempt)
        if (!(f = replace_file_in(reports, from, to)))
            break;
    return f;
}

// Renames one file of the pair and checks that the final name is the file written.
failure install_one(const directory& reports, const char* from, const char* to, const unique_fd& kept)
{
    failure f = rename_with_retries(reports, from, to);
    return f ? f : check_same_file_in(reports, to, kept.get());
}

}  // namespace

failure create_temporary_pair(const report_kind& kind, const kind_files& files, const directory& reports,
                              report_pair& pair)
{
    std::unique_lock<std::mutex> guard(registry_mutex);
    if (signal_is_ending())
        stop_for_signal(guard);
    unique_fd plain;
    unique_fd coloured;
    failure f = create_new_file_in(reports, kind.plain_temporary, plain);
    if (!f)
        f = create_new_file_in(reports, kind.coloured_temporary, coloured);
    if (f)
        return f;  // the plain file, if created, stays empty: it is closed here
    attach_report_file(pair.plain, std::move(plain), files.plain_temporary);
    attach_report_file(pair.coloured, std::move(coloured), files.coloured_temporary);
    in_flight[kind.number - 1] = &reports;
    return {};
}

failure close_temporary_pair(report_pair& pair, written_pair& kept)
{
    failure f = duplicate_file(pair.plain.fd.get(), pair.plain.name, kept.plain);
    if (!f)
        f = duplicate_file(pair.coloured.fd.get(), pair.coloured.name, kept.coloured);
    failure plain = close_report_file(pair.plain);
    failure coloured = close_report_file(pair.coloured);
    return f ? f : plain ? plain : coloured;
}

void discard_temporary_pair(const report_kind& kind, const directory& reports, report_pair& pair)
{
    close_unfinished_report_file(pair.plain);
    close_unfinished_report_file(pair.coloured);
    remove_temporary_pair(kind, reports);
}

void remove_temporary_pair(const report_kind& kind, const directory& reports)
{
    std::lock_guard<std::mutex> guard(registry_mutex);
    remove_both(kind, reports);
    in_flight[kind.number - 1] = nullptr;
}

failure install_report_pair(const report_kind& kind, const directory& reports, written_pair& kept)
{
    failure f;
    {
        std::unique_lock<std::mutex> guard(registry_mutex);
        if (signal_is_ending())
            stop_for_signal(guard);
        // A rename replaces its target atomically, so a reader finds the old report or the new one.
        f = install_one(reports, kind.plain_temporary, kind.plain_final, kept.plain);
        if (!f)
            f = install_one(reports, kind.coloured_temporary, kind.coloured_final, kept.coloured);
        in_flight[kind.number - 1] = nullptr;
    }
    kept.plain.reset();
    kept.coloured.reset();
    return f ? f : sync_directory(reports);
}

int remove_temporaries_in_flight()
{
    registry_mutex.lock();  // held until the process ends
    int first = 0;
    for (std::size_t i = 0; i < report_kind_count; ++i) {
        if (in_flight[i]) {
            remove_both(report_kinds[i], *in_flight[i]);
            if (first == 0)
                first = report_kinds[i].number;
        }
    }
    return first;
}
