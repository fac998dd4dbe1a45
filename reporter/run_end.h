// Who ends the process: the run's own thread with its status, or the signal
// path with status 1; never both, and nobody else.
#ifndef TABRIK_RUN_END_H
#define TABRIK_RUN_END_H

#include <type_traits>

/// For the signal path, first of all: true when the end is now the signal's;
/// false when the run's own thread has claimed it already, and so ends the
/// process soon with the status of a run that the signal came too late for.
bool claim_end_for_signal();

/// Proof that the run's own thread has claimed the end: what the run says
/// at its end takes one (run_log.h), so that no line of a run can be sent
/// before its claim, where a signal could still make it a second line.
struct run_end_claim {
private:
    run_end_claim() = default;
    friend run_end_claim claim_end_for_run();
};
static_assert(!std::is_default_constructible_v<run_end_claim>, "only claim_end_for_run makes a claim");

/// For the run's own thread, before it gives up the lock, says anything or
/// returns its status: claims the end; when the signal path has it already,
/// waits here until the signal path ends the process.
run_end_claim claim_end_for_run();

/// True once the signal path has claimed the end.
bool signal_is_ending();

/// For a thread of the run that has something to say before the end (the
/// line of a run that waits): calls `say` with `text`, unless the signal
/// path has claimed the end, which then waits until `say` has returned.
void say_while_running(void (*say)(const char*), const char* text);

/// For the signal path, after its claim: waits until no other thread is
/// saying anything, and keeps it so until the process ends.
void silence_others();

/// For a thread that meets signal_is_ending(), holding no lock: waits until
/// the signal path ends the process.
[[noreturn]] void wait_for_signal_end();

#endif
