// Implementation details: one atomic word says who ends the process.  The
// signal path sets it the moment sigwait returns, before it takes any lock,
// so that from then on nothing else can decide the end: a thread that finds
// it set stops where it is, and the signal path removes what is left, logs
// its one line and exits.  The run's own thread sets it before its last
// steps (giving up the lock, its lines, its status), after which a signal
// changes nothing.
#include "run_end.h"

#include <atomic>
#include <mutex>

#include "signals.h"

namespace {

enum end_claim : int { nobody, by_signal, by_run };

std::atomic<int> claimed{nobody};

// Held while a thread of the run says something, and by the signal path
// from before its own line until the end.
std::mutex saying;

}  // namespace

bool claim_end_for_signal()
{
    int expected = nobody;
    return claimed.compare_exchange_strong(expected, by_signal) || expected == by_signal;
}

run_end_claim claim_end_for_run()
{
    int expected = nobody;
    if (!claimed.compare_exchange_strong(expected, by_run) && expected == by_signal)
        wait_for_signal_end();
    return {};
}

bool signal_is_ending()
{
    return claimed.load() == by_signal;
}

void wait_for_signal_end()
{
    sleep_for_ever();
}

void say_while_running(void (*say)(const char*), const char* text)
{
    std::unique_lock<std::mutex> guard(saying);
    if (signal_is_ending()) {
        guard.unlock();
        wait_for_signal_end();
    }
    say(text);
}

void silence_others()
{
    saying.lock();  // held until the process ends
}
