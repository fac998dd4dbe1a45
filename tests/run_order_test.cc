// Here: the order of a run's steps, complete, failed or ended by a signal,
// as the preload traces them.
//
// The order of a run's steps and the bytes it writes on its way, as the
// trace of tests/io_fault_preload.cc shows them: what is removed before the
// lock is given back and the line is sent, what nothing does once the signal
// path has the end, how soon the later kinds stop after a failure, and the
// write-back a complete run starts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "captured_log.h"
#include "fault_preload.h"
#include "long_run.h"
#include "mailbox.h"

namespace {

chosen_calls choose(const char* operation, const char* file_class, unsigned long first, unsigned long count,
                    const char* mode, int error)
{
    chosen_calls c;
    c.operation = operation;
    c.file_class = file_class;
    c.first = first;
    c.count = count;
    c.mode = mode;
    c.error = error;
    return c;
}

// A traced run of `box`: the trace, the lines of the system log, the status.
struct traced_run {
    temporary_directory scratch;
    program_setup setup{december_18_2026};
    captured_log log;
    std::vector<trace_event> events;
    int status = -1;

    explicit traced_run(const chosen_calls& chosen = {})
    {
        add_fault_preload(setup, chosen, scratch / "calls");
        add_trace(setup, scratch / "trace");
        log.prepare(setup);
    }
    void run(const mailbox& box)
    {
        status = box.run(setup).status;
        events = read_trace(scratch / "trace");
    }
    std::string trace() const { return trace_text(events); }
};

bool is_lock_given_back(const trace_event& e)
{
    return e.file_class == "lock-file" &&
           ((e.event == "lock" && e.text == "un") || (e.event == "close" && e.result == 0));
}

bool is_named(const trace_event& e, const char* event, const std::string& name)
{
    return e.event == event && e.name == name && e.result >= 0;
}

bool is_send(const trace_event& e)
{
    return e.event == "send";
}

// A complete run's steps: the lock taken before the first temporary file;
// each file synced and closed before it is renamed, plain then coloured;
// the kinds renamed in their order, the report directory synced after each
// kind's renames; the lock given back only after the last of them.
TEST(RunOrder, ACompleteRunInstallsStepByStep)
{
    mailbox box;
    put_all_logs(box, records({call_fields{}, call_fields{}}));
    traced_run run;
    run.run(box);
    ASSERT_EQ(run.status, 6);
    const std::vector<trace_event>& events = run.events;
    std::vector<std::string> renamed, expected;
    for (const char* name : report_names)
        for (const char* extension : {".$$1 ASC", ".$$2 ANS"})
            expected.push_back(std::string(name) + extension);
    std::size_t last_sync = 0, last_rename = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const trace_event& e = events[i];
        if (e.event == "sync" && e.file_class == "report-directory")
            last_sync = i;
        if (e.event != "rename" || !is_temporary(e))
            continue;
        renamed.push_back(e.name + " " + e.text.substr(e.text.find('.') + 1));
        for (const char* step : {"sync", "close"})
            EXPECT_LT(first_event(events, [&](const trace_event& x) { return is_named(x, step, e.name); }), i)
                << e.name << " renamed before its " << step;
        // A kind's plain file: the kind before it is on disk by then.
        if (e.name.find(".$$1") != std::string::npos && last_rename != 0) {
            EXPECT_GT(last_sync, last_rename) << "the report directory not synced before " << e.name;
        }
        last_rename = i;
    }
    EXPECT_EQ(renamed, expected);
    const std::size_t locked = first_event(
        events, [](const trace_event& e) { return e.event == "lock" && e.file_class == "lock-file" && e.result == 0; });
    EXPECT_LT(locked, first_event(events, [](const trace_event& e) { return e.event == "create" && is_temporary(e); }));
    const std::size_t given_back = first_event(events, is_lock_given_back);
    EXPECT_GT(last_sync, last_rename) << "the report directory not synced after the last kind";
    EXPECT_LT(last_sync, given_back) << run.trace();
    EXPECT_LT(given_back, events.size());
    // The date is read, TZ unset, before the signals' thread could read the environment.
    const std::size_t first_thread = first_event(events, [](const trace_event& e) { return e.event == "thread"; });
    ASSERT_LT(first_thread, events.size()) << run.trace();
    EXPECT_LT(first_event(events, [](const trace_event& e) { return e.event == "unsetenv" && e.text == "TZ"; }),
              first_thread)
        << run.trace();
}

// After any failure, and after a signal, every temporary file is gone (but
// what a rename that keeps failing leaves) before the lock is given back, so
// that a second run that takes it the moment it is free never loses a file
// to this run's clean-up, and before the one line is sent.
TEST(RunOrder, TemporariesGoBeforeTheLockAndTheLine)
{
    struct order_case {
        const char* what;
        chosen_calls chosen;
        const char* named;  // the pattern of the named class, or ""
        std::set<std::string> stay;
    };
    const order_case cases[] = {
        {"a write of OUTM fails", choose("write", "named", 1, 1, "fail", ENOSPC), "OUTM.$$1", {}},
        {"the close of INY's coloured file fails", choose("close", "named", 1, 1, "fail", EIO), "INY.$$2", {}},
        {"OUTD cannot be created", choose("open", "named", 1, 1, "fail", EEXIST), "OUTD.$$1", {}},
        {"the month's call log cannot be read", choose("read", "named", 1, 1, "fail", EIO), "IN12612.ASC", {}},
        {"the rename of OUTM keeps failing", choose("rename", "named", 1, 3, "fail", EIO), "OUTM.$$1",
         {"OUTM.$$1", "OUTM.$$2"}},
        {"a signal while OUTM is written", choose("write", "named", 1, 1, "signal", SIGTERM), "OUTM.$$2", {}},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.what);
        mailbox box;
        put_all_logs(box, records({call_fields{}, call_fields{}}));
        put_old_reports(box);
        traced_run run(c.chosen);
        add_named_class(run.setup, c.named);
        run.run(box);
        EXPECT_EQ(run.status, 1);
        const std::size_t given_back = first_event(run.events, is_lock_given_back);
        const std::size_t sent = first_event(run.events, is_send);
        ASSERT_LT(given_back, run.events.size()) << run.trace();
        ASSERT_LT(sent, run.events.size()) << run.trace();
        EXPECT_EQ(temporaries_before(run.events, given_back), c.stay) << run.trace();
        EXPECT_EQ(temporaries_before(run.events, sent), c.stay) << run.trace();
        EXPECT_EQ(run.log.lines("err").size(), 1u) << run.log.all();
    }
}

// A run that had to wait for the lock holds it through no second
// descriptor: the thread that waited gives its copy back once it has the
// lock, so the run's lines at its end find the lock free, and a stalled log
// holds up no next run.
TEST(RunOrder, ARunThatWaitedGivesTheLockBackBeforeItsLines)
{
    mailbox box;
    // No year's log: a notice at the run's end.
    for (const char* name : {"IN12612.ASC", "IN1261218.ASC"})
        put_file(box.log(name), records({call_fields{}}));
    const std::string lock = box.report("tabrik.lock");
    put_file(lock, "");
    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
    int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    program_setup setup(december_18_2026, {}, {"TABRIK_LOCK_PROBE=" + lock});
    captured_log log;
    log.prepare(setup);
    pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, setup);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_until_blocked(pid)) << "the run does not wait for the lock";
    close(held);
    EXPECT_EQ(wait_program(pid), 6);
    const std::vector<std::string> expected = {
        "probe held",
        "notice tabrik waiting for another run's lock reports/tabrik.lock",
        "probe free",
        "notice tabrik no call log logs/IN126.ASC; OUTY and INY not written",
    };
    EXPECT_EQ(log.every_line(), expected);
}

// No worker starts (the signal thread does, the first): the run itself
// writes the periods one after the other, each step in a known order.
void one_thread(program_setup& setup)
{
    add_more_calls(setup, choose("thread", "any", 2, every_later_call, "fail", EAGAIN));
}

// A signal at each step of a run: once the signal path has claimed the end,
// the run's own thread, which goes on meanwhile, creates no temporary file,
// opens no call log and installs nothing; every temporary file is gone
// before the lock is given back; the one line is the signal's.
TEST(RunOrder, NothingBeginsAfterTheSignalPathHasClaimedTheEnd)
{
    struct claim_case {
        const char* what;
        chosen_calls signal;
        const char* line;
    };
    const claim_case cases[] = {
        {"after OUTY is installed, before the month's call log is opened",
         choose("sync", "report-directory", 1, 1, "signal", SIGTERM),
         "ended by SIGTERM while writing INY; temporary files removed"},
        {"as the lock is taken, before the first temporary file",
         choose("lock", "lock-file", 1, 1, "signal", SIGTERM), "ended by SIGTERM; temporary files removed"},
        {"once OUTY and INY are written, before OUTY is installed",
         choose("sync", "report-temporary", 4, 1, "signal", SIGTERM),
         "ended by SIGTERM while writing OUTY; temporary files removed"},
    };
    for (const claim_case& c : cases) {
        SCOPED_TRACE(c.what);
        mailbox box;
        put_all_logs(box, records({call_fields{}, call_fields{}}));
        put_old_reports(box);
        traced_run run;
        one_thread(run.setup);
        add_more_calls(run.setup, c.signal);
        run.run(box);
        EXPECT_EQ(run.status, 1);
        const std::size_t claimed = first_event(run.events, [](const trace_event& e) { return e.event == "claim"; });
        ASSERT_LT(claimed, run.events.size()) << run.trace();
        const long signal_thread = run.events[claimed].thread;
        for (std::size_t i = claimed; i < run.events.size(); ++i) {
            const trace_event& e = run.events[i];
            if (e.thread == signal_thread)
                continue;
            EXPECT_FALSE(e.event == "create" && is_temporary(e)) << e.name << " created after the claim";
            EXPECT_FALSE(e.event == "open" && e.file_class == "call-log") << e.name << " opened after the claim";
            EXPECT_FALSE(e.event == "rename") << e.name << " renamed after the claim";
        }
        EXPECT_EQ(temporaries_before(run.events, first_event(run.events, is_lock_given_back)), std::set<std::string>{})
            << run.trace();
        EXPECT_EQ(run.log.lines("err"), std::vector<std::string>{c.line}) << run.log.all();
        EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
    }
}

// A pair given up after a failure leaves the registry with its files: a
// signal that comes just after finds nothing of it, removes nothing twice,
// and says so in its one line.
TEST(RunOrder, ADiscardedPairIsNothingToTheSignal)
{
    mailbox box;
    put_all_logs(box, records({call_fields{}, call_fields{}}));
    put_old_reports(box);
    // OUTY.$$1 cannot be written, so OUTY and INY are given up; the signal
    // comes as the last of them, INY.$$2, is removed (its second removal: the
    // first is the one before it was created).
    traced_run run(choose("write", "report-temporary", 1, 1, "fail", ENOSPC));
    one_thread(run.setup);
    add_named_class(run.setup, "INY.$$2");
    add_more_calls(run.setup, choose("unlink", "named", 2, 1, "signal", SIGTERM));
    run.run(box);
    EXPECT_EQ(run.status, 1) << run.trace();
    EXPECT_EQ(run.log.lines("err"), std::vector<std::string>{"ended by SIGTERM; temporary files removed"})
        << run.log.all();
    const std::size_t claimed = first_event(run.events, [](const trace_event& e) { return e.event == "claim"; });
    ASSERT_LT(claimed, run.events.size()) << run.trace();
    for (std::size_t i = claimed; i < run.events.size(); ++i)
        EXPECT_FALSE(run.events[i].event == "unlink" && run.events[i].thread == run.events[claimed].thread)
            << run.events[i].name << " removed again by the signal path";
    for (const char* name : report_names)
        EXPECT_TRUE(has_old_report(box, name)) << name;
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
}

// A signal that comes once the run has claimed its own end (as it gives the
// lock back) changes nothing: the run ends with its own status and line.
TEST(RunOrder, ASignalAfterTheRunsOwnClaimChangesNothing)
{
    struct late_case {
        const char* what;
        chosen_calls fault;
        int status;
        std::vector<std::string> errors;
    };
    const late_case cases[] = {
        {"a complete run", {}, 6, {}},
        {"a failed run", choose("close", "named", 1, 1, "fail", EIO), 1,
         {"reports/OUTM.$$1: cannot close: Input/output error; OUTM and later reports kept"}},
    };
    for (const late_case& c : cases) {
        SCOPED_TRACE(c.what);
        mailbox box;
        put_all_logs(box, records({call_fields{}, call_fields{}}));
        put_old_reports(box);
        traced_run run(c.fault);
        add_named_class(run.setup, "OUTM.$$1");
        add_more_calls(run.setup, choose("close", "lock-file", 1, 1, "signal", SIGTERM));
        // The run goes on only once the signal thread has given up.
        run.setup.environment.push_back("IO_FAULT_SIGNAL_WAIT=end");
        run.run(box);
        EXPECT_EQ(run.status, c.status) << run.trace();
        EXPECT_EQ(run.log.lines("err"), c.errors) << run.log.all();
        ASSERT_LT(first_event(run.events, [](const trace_event& e) { return e.event == "signal"; }), run.events.size())
            << "the signal never came";
        EXPECT_EQ(has_new_report(box, "IND"), c.status == 6);
    }
}

// Waits until the trace `name` of the started program `pid` shows an event
// for which `is` holds; false when the program ended first.
template <typename Is>
bool wait_for_event(const std::string& name, pid_t pid, Is is)
{
    for (;;) {
        std::vector<trace_event> events = read_trace(name);
        if (first_event(events, is) < events.size())
            return true;
        if (has_ended(pid))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// After the first failure, every later kind stops within a few hundred KiB,
// not at the end of its call log, and creates nothing more, wherever the
// failure comes from.  A later kind's writer is held mid-log (or before its
// period has begun), the failing call held until then, and the writer let go
// once the run has stopped the later kinds, so that the whole rest of its log
// lies before it; the bytes count from that moment: the failing kind's
// partner given up, or the run joining its workers after a failed
// installation.
TEST(RunOrder, LaterKindsStopSoonAfterTheFirstFailure)
{
    struct stop_case {
        const char* what;
        chosen_calls fault;
        const char* named;  // the file of the fault
        const char* held;   // a later kind's file, whose writer is held at its first `held_call`
        const char* held_call;
        bool (*stopped)(const trace_event&);
        int failed;  // the kind that failed
        bool short_year_log;
        // The call of the fault's file that is held until the later kind's
        // writer is: the failing one itself, unless named.  A rename is made
        // under the registry's mutex, which the later kind needs to create
        // its files, so the installation is held at the file's close, before
        // it, instead.
        const char* held_fault_call = nullptr;
    };
    const std::string log = long_log();
    const stop_case cases[] = {
        {"a worker's own file", choose("write", "named", 3, 1, "fail", ENOSPC), "OUTY.$$1", "OUTM.$$1", "write",
         [](const trace_event& e) { return is_named(e, "unlink", "INY.$$1"); }, 1, false},
        {"another period's worker", choose("write", "named", 3, 1, "fail", ENOSPC), "OUTM.$$1", "OUTD.$$1",
         "write", [](const trace_event& e) { return is_named(e, "unlink", "INM.$$1"); }, 2, false},
        {"another period's worker, the day not begun", choose("write", "named", 3, 1, "fail", ENOSPC), "OUTM.$$1",
         "IN1261218.ASC", "open", [](const trace_event& e) { return is_named(e, "unlink", "INM.$$1"); }, 2, false},
        {"the installation", choose("rename", "named", 1, 3, "fail", EIO), "OUTY.$$1", "OUTM.$$1", "write",
         [](const trace_event& e) { return e.event == "join"; }, 1, true, "close"},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.what);
        mailbox box;
        put_all_logs(box, log);
        if (c.short_year_log)
            put_file(box.log("IN126.ASC"), records({call_fields{}}));
        put_old_reports(box);
        traced_run run(c.fault);
        add_named_class(run.setup, c.named);
        run.setup.environment.push_back(std::string("IO_FAULT_NAME_2=") + c.held);
        // A file's second write: its writer is well into the log by then.
        chosen_calls hold = choose(c.held_call, "named-2", std::string(c.held_call) == "write" ? 2 : 1, 1, "pause", 0);
        hold.pause = run.scratch / "hold";
        chosen_calls fault_held = c.fault;
        if (c.held_fault_call) {
            fault_held.operation = c.held_fault_call;
            fault_held.first = 1;
        }
        fault_held.mode = "pause";
        fault_held.count = 1;
        fault_held.pause = run.scratch / "fault";
        ASSERT_EQ(mkfifo(hold.pause.c_str(), 0600), 0);
        ASSERT_EQ(mkfifo(fault_held.pause.c_str(), 0600), 0);
        add_more_calls(run.setup, hold);
        add_more_calls(run.setup, fault_held);
        pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, run.setup);
        ASSERT_GT(pid, 0);
        int held = wait_for_pause(hold.pause, pid);
        EXPECT_GE(held, 0) << "the held file's call never came";
        int failing = wait_for_pause(fault_held.pause, pid);
        EXPECT_GE(failing, 0) << "the failing call was never made";
        if (failing >= 0)
            close(failing);
        EXPECT_TRUE(wait_for_event(run.scratch / "trace", pid, c.stopped)) << "the later kinds were never stopped";
        if (held >= 0)
            close(held);
        EXPECT_EQ(wait_program(pid), 1);
        run.events = read_trace(run.scratch / "trace");
        const std::size_t stopped = first_event(run.events, c.stopped);
        // The kinds after the failed one in its own period stop the moment it
        // fails, on its thread: nothing more of them is written on the way.
        const std::size_t failed_at = first_event(run.events, [&](const trace_event& e) {
            return e.event == "fault" && e.name == c.fault.operation && e.file_class == "named" && e.text.empty();
        });
        ASSERT_LT(failed_at, run.events.size()) << run.trace();
        const std::string stem(c.named, std::strchr(c.named, '.'));
        for (std::size_t i = failed_at; i < stopped && i < run.events.size(); ++i) {
            const trace_event& e = run.events[i];
            EXPECT_FALSE(e.event == "write" && e.thread == run.events[failed_at].thread && is_temporary(e) &&
                         e.name.compare(0, stem.size() + 1, stem + ".") != 0)
                << e.name << " written after " << c.named << " failed";
        }
        // The first kind of each call log: it is read on only for a kind before the failed one.
        const std::map<std::string, int> first_kind = {{"IN126.ASC", 1}, {"IN12612.ASC", 2}, {"IN1261218.ASC", 3}};
        // The bytes written to each temporary file, and read from each call log, once the later kinds stopped.
        std::map<std::string, unsigned long long> moved;
        for (std::size_t i = stopped; i < run.events.size(); ++i) {
            const trace_event& e = run.events[i];
            if (((e.event == "write" && is_temporary(e)) || (e.event == "read" && first_kind.count(e.name))) &&
                e.result > 0)
                moved[e.name] += static_cast<unsigned long long>(e.result);
            EXPECT_FALSE(e.event == "create" && is_temporary(e)) << e.name << " created after the later kinds stopped";
        }
        for (const auto& [name, bytes] : moved) {
            const bool temporary = name.find(".$$") != std::string::npos;
            const std::string key = temporary ? name.substr(0, name.find('.')) : name;
            const int kind = temporary ? static_cast<int>(std::find(std::begin(report_names), std::end(report_names),
                                                                     key) - std::begin(report_names)) + 1
                                       : first_kind.count(key) ? first_kind.at(key) : 0;
            EXPECT_NE(kind, 0) << name;
            if (kind > c.failed || (!temporary && kind >= c.failed)) {
                EXPECT_LE(bytes, 512u << 10) << name << (temporary ? " written" : " read")
                                             << " on after the later kinds were stopped";
            }
        }
        for (int kind = c.failed; kind <= 6; ++kind)
            EXPECT_TRUE(has_old_report(box, report_names[kind - 1])) << report_names[kind - 1];
    }
}

// A period whose kinds have all been stopped is not begun, not even its
// call log opened.  With one worker beside the run's own thread and the lock
// refused, whichever thread meets the refusal first stops every later kind,
// and the day, the last period, is never begun by either.
TEST(RunOrder, APeriodOfStoppedKindsOpensNoCallLog)
{
    mailbox box;
    put_all_logs(box, records({call_fields{}, call_fields{}}));
    put_old_reports(box);
    traced_run run(choose("lock", "lock-file", 1, every_later_call, "fail", EIO));
    add_more_calls(run.setup, choose("thread", "any", 3, every_later_call, "fail", EAGAIN));
    run.run(box);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(first_event(run.events, [](const trace_event& e) { return e.name == "IN1261218.ASC"; }),
              run.events.size())
        << run.trace();
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
}

// Memory that runs out from the Nth allocation on, for every N, with the
// lock free and while another run holds it: the run ends with status 1 and
// one line, never by a crash; every buffer of a period is there before the
// lock file is created, opened or waited for, so a period short of its
// buffers leaves the lock file alone and does not wait ten minutes to say
// so.  The workers do not start, so that the year is the first period and
// the only one to meet the lock; a wait passes on the virtual clock.
TEST(RunOrder, EveryBufferComesBeforeTheLock)
{
    if (SANITIZED_BUILD)
        GTEST_SKIP() << "the allocations of a sanitized build are the sanitizer's";
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "the lock held by another run" : "the lock free");
        temporary_directory scratch;
        mailbox box;
        put_all_logs(box, records({call_fields{}}));
        put_old_reports(box);
        const std::string lock = box.report("tabrik.lock");
        int other = -1;
        if (held) {
            put_file(lock, "");
            fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
            other = open(lock.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(other, 0);
            ASSERT_EQ(flock(other, LOCK_EX), 0);
        }
        auto run_failing_from = [&](unsigned long first, traced_run& run) {
            run.setup.preloads.push_back(SHORTAGE_PRELOAD);
            run.setup.preloads.push_back(VIRTUAL_CLOCK_PRELOAD);
            run.setup.environment.push_back("SHORTAGE_MALLOC_FAIL_FROM=" + std::to_string(first));
            run.setup.environment.push_back("SHORTAGE_REPORT=" + scratch / "shortage");
            // The three workers; the thread that waits for the lock starts.
            add_more_calls(run.setup, choose("thread", "any", 2, 3, "fail", EAGAIN));
            if (!held)
                fs::remove(lock);
            run.run(box);
        };
        unsigned long allocations = 0;
        {
            traced_run clean;
            run_failing_from(0, clean);
            ASSERT_EQ(clean.status, held ? 1 : 6);
            ASSERT_EQ(std::sscanf(file_bytes(scratch / "shortage").c_str(), "allocations %lu", &allocations), 1);
            ASSERT_NE(allocations, 0u);
        }
        int buffers_short = 0;
        for (unsigned long first = 1; first <= allocations; ++first) {
            SCOPED_TRACE("allocations failing from " + std::to_string(first));
            traced_run run;
            run_failing_from(first, run);
            if (!held && run.status == 6)
                continue;  // the allocation was one a run may do without
            EXPECT_EQ(run.status, 1);
            std::vector<std::string> errors = run.log.lines("err");
            ASSERT_EQ(errors.size(), 1u) << run.log.all();
            if (held) {
                EXPECT_EQ(first_event(run.events,
                                      [](const trace_event& e) { return e.event == "create" && is_temporary(e); }),
                          run.events.size());
            }
            if (errors[0].find(": cannot allocate memory: ") == std::string::npos)
                continue;
            ++buffers_short;
            EXPECT_EQ(first_event(run.events, [](const trace_event& e) { return e.file_class == "lock-file"; }),
                      run.events.size())
                << errors[0] << "\n" << run.trace();
            EXPECT_EQ(run.log.lines("notice"), std::vector<std::string>{}) << errors[0];
        }
        if (other >= 0)
            close(other);
        // Else no row saw a period short of its buffers, and the test proves nothing.
        EXPECT_GT(buffers_short, 0);
    }
}

// Write-back is started early so that the closing fsync is short, but only
// started: a flag that waits would take from the fsync the write-back error
// that must fail the report.
TEST(CompleteRun, TheWriteBackHintNeverWaits)
{
    temporary_directory scratch;
    mailbox box;
    put_all_logs(box, long_log());
    program_setup setup(december_18_2026);
    add_fault_preload(setup, {}, scratch / "calls");
    EXPECT_EQ(box.run(setup).status, 6);
    preload_report report = read_preload_report(scratch / "calls");
    EXPECT_GT(calls_of(report, "write-back", "report-temporary"), 0u) << "reports of megabytes start no write-back";
    EXPECT_EQ(report.write_back_flags, static_cast<unsigned>(SYNC_FILE_RANGE_WRITE));
}

}  // namespace
