// The order of a run's steps and the bytes it writes on its way, as the
// trace of tests/io_fault_preload.cc shows them: what is removed before the
// lock is given back and the line is sent, what nothing does once the signal
// path has the end, and how soon the later kinds stop after a failure.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <set>
#include <string>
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

bool is_send(const trace_event& e)
{
    return e.event == "send";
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

// The run's threads but the signal's, one: no worker starts, so that the
// kinds are written one period after the other by the run itself, each step
// in a known order.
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

}  // namespace
