// Here: what any failed run of tabrik leaves and still does, whichever fault
// ended it.
//
// What a failed run of tabrik leaves and still does: every report pair old or
// new, the one line that names the file that failed, and no more writing or
// creating once the run has failed.
//
// The faults are put on one named file (tests/io_fault_preload.cc, class
// "named"), so that a row chooses the plain or the coloured file of one kind
// however the workers interleave.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "captured_log.h"
#include "fault_preload.h"
#include "long_run.h"
#include "mailbox.h"

namespace {

// What a report pair is after the run.
enum class pair_state { previous, new_one, plain_new };

pair_state state_of(const mailbox& box, const std::string& name, std::string& what)
{
    if (has_old_report(box, name))
        return pair_state::previous;
    if (has_new_report(box, name))
        return pair_state::new_one;
    what = name + ".ASC " + std::to_string(file_bytes(box.report(name + ".ASC")).size()) + " bytes, " + name +
           ".ANS " + std::to_string(file_bytes(box.report(name + ".ANS")).size()) + " bytes";
    if (file_bytes(box.report(name + ".ANS")) == "old coloured " + name)
        return pair_state::plain_new;
    return static_cast<pair_state>(-1);
}

const char* state_name(pair_state s)
{
    switch (s) {
    case pair_state::previous:
        return "previous";
    case pair_state::new_one:
        return "new";
    case pair_state::plain_new:
        return "plain new, coloured previous";
    }
    return "neither previous nor new";
}

std::vector<std::string> sorted_temporaries(const mailbox& box)
{
    std::vector<std::string> names = temporary_files(box);
    std::sort(names.begin(), names.end());
    return names;
}

// Each step of writing and installing the second kind's pair fails on its
// plain or its coloured file: the kind before it stays installed, it and the
// later ones keep their previous pair (but where only the coloured rename
// failed), and the line names the file and the step that failed.
TEST(FailedRun, EveryPairEndsOldOrNewAndTheLineNamesTheFile)
{
    struct pair_case {
        const char* operation;  // of tests/io_fault_preload.cc
        const char* file;       // in the report directory
        int error;
        unsigned long in_a_row;
        const char* line;  // at priority err
        std::vector<std::string> left;
        pair_state outm = pair_state::previous;
    };
    const pair_case cases[] = {
        {"open", "OUTM.$$1", EEXIST, 1, "reports/OUTM.$$1: cannot create: File exists; OUTM and later reports kept", {}},
        {"open", "OUTM.$$2", EEXIST, 1, "reports/OUTM.$$2: cannot create: File exists; OUTM and later reports kept",
         {}},
        // The second descriptor that keeps each file's identity for the check after the rename.
        {"fcntl", "OUTM.$$1", EMFILE, 1,
         "reports/OUTM.$$1: cannot keep it open for the check after the rename: Too many open files; OUTM and "
         "later reports kept",
         {}},
        {"fcntl", "OUTM.$$2", EMFILE, 1,
         "reports/OUTM.$$2: cannot keep it open for the check after the rename: Too many open files; OUTM and "
         "later reports kept",
         {}},
        {"write", "OUTM.$$1", ENOSPC, 1,
         "reports/OUTM.$$1: cannot write: No space left on device; OUTM and later reports kept", {}},
        {"write", "OUTM.$$2", ENOSPC, 1,
         "reports/OUTM.$$2: cannot write: No space left on device; OUTM and later reports kept", {}},
        {"sync", "OUTM.$$1", EIO, 1, "reports/OUTM.$$1: cannot sync: Input/output error; OUTM and later reports kept",
         {}},
        {"sync", "OUTM.$$2", EIO, 1, "reports/OUTM.$$2: cannot sync: Input/output error; OUTM and later reports kept",
         {}},
        {"close", "OUTM.$$1", EIO, 1,
         "reports/OUTM.$$1: cannot close: Input/output error; OUTM and later reports kept", {}},
        {"close", "OUTM.$$2", EIO, 1,
         "reports/OUTM.$$2: cannot close: Input/output error; OUTM and later reports kept", {}},
        {"rename", "OUTM.$$1", EIO, 3,
         "reports/OUTM.$$1: cannot rename over its final name: Input/output error; its temporary file stays, OUTD and "
         "later reports kept",
         {"OUTM.$$1", "OUTM.$$2"}},
        {"rename", "OUTM.$$2", EIO, 3,
         "reports/OUTM.$$2: cannot rename over its final name: Input/output error; its temporary file stays, OUTD and "
         "later reports kept",
         {"OUTM.$$2"}, pair_state::plain_new},
    };
    temporary_directory scratch;
    for (const pair_case& c : cases) {
        const std::string what = std::string(c.operation) + " of " + c.file + " failed";
        mailbox box;
        put_all_logs(box, records({call_fields{}, call_fields{}}));
        put_old_reports(box);
        program_setup setup(december_18_2026);
        add_fault_preload(setup, {c.operation, "named", 1, c.in_a_row, "fail", c.error, 0, ""}, scratch / "calls");
        add_named_class(setup, c.file);
        captured_log log;
        log.prepare(setup);
        program_result r = box.run(setup);
        EXPECT_EQ(read_preload_report(scratch / "calls").acted, c.in_a_row) << what;
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.output, "") << what;
        for (int kind = 1; kind <= 6; ++kind) {
            const std::string name = report_names[kind - 1];
            pair_state expected = kind == 1 ? pair_state::new_one : kind == 2 ? c.outm : pair_state::previous;
            std::string found;
            pair_state actual = state_of(box, name, found);
            EXPECT_EQ(actual, expected) << what << ": " << name << " is " << state_name(actual) << " " << found
                                        << ", expected " << state_name(expected);
        }
        EXPECT_EQ(sorted_temporaries(box), c.left) << what;
        // Every call log is there: no kind was skipped, and none stopped counts as one.
        EXPECT_EQ(log.every_line(), std::vector<std::string>{std::string("err tabrik ") + c.line}) << what;
    }
}

// A kind whose plain or coloured file cannot be written stops writing both:
// its partner is not written to the end, whichever file fails first.
TEST(FailedRun, AFailedFileStopsItsPartner)
{
    struct stop_case {
        const char* pair;  // the pattern of the kind's two temporary names
        unsigned long call;  // the write of the pair that fails
        std::vector<std::string> installed;
    };
    const stop_case cases[] = {
        {"OUTY.$$?", 1, {}},
        {"OUTY.$$?", 2, {}},
        {"INM.$$?", 1, {"OUTY", "OUTM", "OUTD", "INY"}},
    };
    const std::string log = long_log();
    temporary_directory scratch;
    for (const stop_case& c : cases) {
        const std::string what = std::string("write ") + std::to_string(c.call) + " of " + c.pair;
        mailbox box;
        put_all_logs(box, log);
        put_old_reports(box);
        program_setup setup(december_18_2026);
        add_fault_preload(setup, {"write", "named", c.call, 1, "fail", ENOSPC, 0, ""}, scratch / "calls");
        add_named_class(setup, c.pair);
        captured_log lines;
        lines.prepare(setup);
        EXPECT_EQ(box.run(setup).status, 1) << what;
        preload_report report = read_preload_report(scratch / "calls");
        EXPECT_EQ(report.acted, 1u) << what;
        // Each file holds at most a buffer of 128 KiB when the other fails; the
        // pair's whole reports are megabytes.
        EXPECT_LE(report.written_bytes["named"], 2u * (128u << 10)) << what;
        for (const char* name : report_names) {
            bool installed = std::find(c.installed.begin(), c.installed.end(), name) != c.installed.end();
            EXPECT_EQ(has_new_report(box, name), installed) << what << ": " << name;
            EXPECT_EQ(has_old_report(box, name), !installed) << what << ": " << name;
        }
        EXPECT_EQ(temporary_files(box), std::vector<std::string>{}) << what;
        // The later kinds stopped: no call log is missing, and no line says so.
        std::vector<std::string> every = lines.every_line();
        ASSERT_EQ(every.size(), 1u) << what << ":\n" << lines.all();
        const std::string kind = std::string(c.pair).substr(0, std::string(c.pair).find('.'));
        EXPECT_EQ(every[0].rfind("err tabrik reports/" + kind + ".$$", 0), 0u) << what << ": " << every[0];
        EXPECT_NE(every[0].find(": cannot write: No space left on device; " + kind + " and later reports kept"),
                  std::string::npos)
            << what << ": " << every[0];
    }
}

// When the lock cannot be taken, every kind fails before it creates a file,
// and no kind is taken once one has failed: the run itself and its three
// workers may each have taken one of the first four, the last two are never
// taken, not even their call logs opened.
TEST(FailedRun, NoKindIsTakenAfterTheRunHasFailed)
{
    temporary_directory scratch;
    mailbox box;
    put_all_logs(box, records({call_fields{}}));
    put_old_reports(box);
    auto before = box.files();
    program_setup setup(december_18_2026);
    add_fault_preload(setup, {"lock", "lock-file", 1, every_later_call, "fail", EIO, 0, ""}, scratch / "calls");
    EXPECT_EQ(box.run(setup).status, 1);
    preload_report report = read_preload_report(scratch / "calls");
    EXPECT_GT(report.acted, 0u);
    EXPECT_LE(calls_of(report, "open", "call-log"), 4u);
    EXPECT_EQ(calls_of(report, "open", "report-temporary"), 0u);
    auto after = box.files();
    after.erase("reports/tabrik.lock");
    EXPECT_EQ(after, before);
}

// Memory that runs out from the Nth allocation on, for every N: a kind that
// cannot have its buffers has created none of its temporary files, for they
// are all allocated before the first of them is created.
TEST(FailedRun, AShortageOfMemoryCreatesNoFileOfItsKind)
{
    // A sanitizer's runtime allocates for the program and for itself past the
    // preload, and does not survive its own allocations failing.
    if (SANITIZED_BUILD)
        GTEST_SKIP() << "the allocations of a sanitized build are the sanitizer's";
    temporary_directory scratch;
    auto run_failing_from = [&](unsigned long first, const mailbox& box, const captured_log& log) {
        program_setup setup(december_18_2026);
        setup.preloads = {SHORTAGE_PRELOAD};
        setup.environment = {"SHORTAGE_MALLOC_FAIL_FROM=" + std::to_string(first),
                             "SHORTAGE_REPORT=" + scratch / "shortage"};
        add_fault_preload(setup, {}, scratch / "calls");
        add_named_class(setup, "OUTY.$$?");
        log.prepare(setup);
        return box.run(setup);
    };
    unsigned long allocations = 0;
    {
        mailbox clean;
        put_all_logs(clean, records({call_fields{}}));
        captured_log log;
        ASSERT_EQ(run_failing_from(0, clean, log).status, 6);
        ASSERT_EQ(std::sscanf(file_bytes(scratch / "shortage").c_str(), "allocations %lu", &allocations), 1);
        ASSERT_NE(allocations, 0u);
    }
    int kind_1_short = 0;
    for (unsigned long first = 1; first <= allocations; ++first) {
        const std::string what = "allocations failing from " + std::to_string(first);
        mailbox box;
        put_all_logs(box, records({call_fields{}}));
        put_old_reports(box);
        captured_log log;
        program_result r = run_failing_from(first, box, log);
        EXPECT_TRUE(r.status == 1 || r.status == 6) << what << ": status " << r.status;
        std::vector<std::string> errors = log.lines("err");
        if (r.status != 1 || errors.size() != 1 || errors[0].find(": cannot allocate memory: ") == std::string::npos ||
            errors[0].find("; OUTY and later reports kept") == std::string::npos)
            continue;
        ++kind_1_short;
        EXPECT_EQ(calls_of(read_preload_report(scratch / "calls"), "open", "named"), 0u)
            << what << ": " << errors[0];
    }
    // Else no row saw the first kind short of memory, and the test proves nothing.
    EXPECT_GT(kind_1_short, 0);
}

}  // namespace
