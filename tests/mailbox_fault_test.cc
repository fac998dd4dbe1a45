// Here: one fault of the mailbox or of the machine that a run of tabrik meets,
// set up for that one run.
//
// tabrik end to end: faults of the mailbox and of the system (missing logs
// and directories, a full disk, blocked temporary names, a rename that keeps
// failing, shortages), and names planted by another user: the kinds before a
// fault are installed, the others keep their previous reports.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "captured_log.h"
#include "expected_reports.h"
#include "fault_preload.h"
#include "mailbox.h"
#include "temporary_directory.h"

namespace {

TEST(Tabrik, MissingAndEmptyLogs)
{
    mailbox box;
    put_file(box.log("IN126.ASC"), records({outgoing_call()}));
    put_file(box.log("IN12612.ASC"), "");
    put_old_reports(box);
    program_result r = box.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_TRUE(has_new_report(box, "OUTY"));
    EXPECT_EQ(file_bytes(box.report("INM.ASC")),
              plain_report("         Eingehende Anrufe bei der Beispielbox in 12/26", "", "0"));
    EXPECT_TRUE(has_old_report(box, "OUTD"));
    EXPECT_TRUE(has_old_report(box, "IND"));
    EXPECT_TRUE(temporary_files(box).empty());
}

// A fault while kind `failing_kind` (1-6) is written: the kinds before it are
// installed, it and the kinds after it keep their previous reports.
struct fault_case {
    std::string what;
    std::function<void(const mailbox&)> make;
    int failing_kind;
    std::vector<std::string> left;  // temporary names that stay
    bool unprivileged = false;
    long long file_size_limit = -1;  // a disk that is full once a file holds this many bytes
};

// Calls in each log such that kind `large` alone writes reports of several kilobytes.
void put_logs_large_at(const mailbox& box, int large)
{
    const char* logs[] = {"IN126.ASC", "IN12612.ASC", "IN1261218.ASC"};
    for (int period = 0; period < 3; ++period) {
        std::vector<call_fields> calls;
        for (int kind : {period + 1, period + 4}) {
            int count = kind == large ? 40 : 1;
            for (int i = 0; i < count; ++i)
                calls.push_back(kind <= 3 ? outgoing_call() : incoming_call());
        }
        put_file(box.log(logs[period]), records(calls));
    }
}

void make_unreadable_for_others(const mailbox& b)
{
    fs::permissions(b.root.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
}

std::vector<fault_case> fault_cases()
{
    std::vector<fault_case> cases;
    // A full disk: writes fail once a file reaches the limit, while syncs and closes succeed.
    for (int kind = 1; kind <= 6; ++kind) {
        fault_case c{"disk full while writing " + std::string(report_names[kind - 1]),
                     [kind](const mailbox& b) { put_logs_large_at(b, kind); }, kind, {}};
        c.file_size_limit = 4096;
        cases.push_back(c);
    }
    fault_case tiny{"disk full below one report", [](const mailbox&) {}, 1, {}};
    tiny.file_size_limit = 100;
    cases.push_back(tiny);

    cases.push_back({"coloured temporary file blocked",
                     [](const mailbox& b) { fs::create_directory(b.report("OUTM.$$2")); }, 2,
                     {"OUTM.$$2"}});
    cases.push_back({"coloured temporary file blocked while later kinds are written",
                     [](const mailbox& b) {
                         fs::create_directory(b.report("OUTM.$$2"));
                         std::vector<call_fields> many(20000, outgoing_call());
                         for (std::size_t i = 0; i < many.size(); i += 2)
                             many[i] = incoming_call();
                         put_file(b.log("IN1261218.ASC"), records(many));
                     },
                     2, {"OUTM.$$2"}});
    cases.push_back({"plain temporary file blocked",
                     [](const mailbox& b) { fs::create_directory(b.report("OUTY.$$1")); }, 1, {"OUTY.$$1"}});
    struct special_log {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const special_log special_logs[] = {
        {"a directory", [](const std::string& n) { fs::create_directory(n); }},
        {"a FIFO", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0644), 0); }},
        {"a symlink to /dev/zero", [](const std::string& n) { fs::create_symlink("/dev/zero", n); }},
        {"a symlink to /dev/urandom", [](const std::string& n) { fs::create_symlink("/dev/urandom", n); }},
        {"a symlink loop", [](const std::string& n) { fs::create_symlink(fs::path(n).filename(), n); }},
    };
    for (const special_log& l : special_logs) {
        auto make = l.make;
        cases.push_back({std::string("month's call log is ") + l.what,
                         [make](const mailbox& b) {
                             fs::remove(b.log("IN12612.ASC"));
                             make(b.log("IN12612.ASC"));
                         },
                         2, {}});
    }
    cases.push_back({"month's call log without read permission",
                     [](const mailbox& b) {
                         make_unreadable_for_others(b);
                         fs::permissions(b.root / "reports", fs::perms::others_all, fs::perm_options::add);
                         fs::permissions(b.log("IN12612.ASC"), fs::perms::owner_read | fs::perms::owner_write);
                     },
                     2, {}, true});
    cases.push_back({"report directory unwritable",
                     [](const mailbox& b) {
                         make_unreadable_for_others(b);
                         fs::permissions(b.root / "reports", fs::perms::owner_write | fs::perms::group_write |
                                                                  fs::perms::others_write,
                                         fs::perm_options::remove);
                     },
                     1, {}, true});
    return cases;
}

TEST(Tabrik, FaultsKeepThePreviousReports)
{
    for (const fault_case& c : fault_cases()) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        c.make(box);
        program_setup setup(december_18_2026);
        setup.unprivileged = c.unprivileged;
        setup.file_size_limit = c.file_size_limit;
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        for (int kind = 1; kind <= 6; ++kind) {
            const char* name = report_names[kind - 1];
            if (kind < c.failing_kind)
                EXPECT_TRUE(has_new_report(box, name)) << c.what << ": " << name;
            else
                EXPECT_TRUE(has_old_report(box, name)) << c.what << ": " << name;
        }
        std::vector<std::string> left = temporary_files(box);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << c.what;
    }
}

// Names planted in the report directory by its other user, while tabrik runs as root.
TEST(Tabrik, PlantedTemporaryNamesAreReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant files as another user";
    mailbox reference;
    put_all_logs(reference, records({outgoing_call(), incoming_call()}));
    ASSERT_EQ(reference.run().status, 6);

    struct plant_case {
        const char* what;
        const char* name;
        std::function<void(const std::string& name, const std::string& victim)> plant;
    };
    const plant_case plants[] = {
        {"symlink to a victim at $$1", "OUTD.$$1",
         [](const std::string& n, const std::string& v) { fs::create_symlink(v, n); }},
        {"symlink to a victim at $$2", "IND.$$2",
         [](const std::string& n, const std::string& v) { fs::create_symlink(v, n); }},
        {"FIFO at $$1", "OUTD.$$1", [](const std::string& n, const std::string&) { mkfifo(n.c_str(), 0666); }},
        {"another user's file at $$2", "IND.$$2",
         [](const std::string& n, const std::string&) {
             put_file(n, "planted");
             chmod(n.c_str(), 0666);
         }},
        {"a killed run's temporary file at $$1", "OUTY.$$1",
         [](const std::string& n, const std::string&) { put_file(n, std::string(100000, 'x')); }},
    };
    const fs::perms directory_modes[] = {
        fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_exec,
        fs::perms::all | fs::perms::sticky_bit,
    };
    const mode_t umask_now = umask(022);
    umask(umask_now);
    for (const fs::perms mode : directory_modes) {
        for (const plant_case& p : plants) {
            std::string what = std::string(p.what) + (mode == directory_modes[0] ? ", group-writable" : ", sticky");
            mailbox box;
            put_all_logs(box, records({outgoing_call(), incoming_call()}));
            const std::string victim = box.root / "victim";
            put_file(victim, "root's own");
            fs::permissions(box.root / "reports", mode);
            ASSERT_EQ(chown((box.root / "reports").c_str(), 0, unprivileged_group), 0);
            const std::string planted = box.report(p.name);
            p.plant(planted, victim);
            ASSERT_EQ(lchown(planted.c_str(), unprivileged_user, unprivileged_group), 0) << what;

            program_result r = box.run();
            EXPECT_EQ(r.status, 6) << what;
            EXPECT_EQ(file_bytes(victim), "root's own") << what;
            for (const char* name : report_names) {
                for (const char* extension : {".ASC", ".ANS"}) {
                    std::string report = std::string("reports/") + name + extension;
                    struct stat st {};
                    EXPECT_EQ(lstat((box.root / report).c_str(), &st), 0) << what << ": " << report;
                    EXPECT_TRUE(S_ISREG(st.st_mode)) << what << ": " << report;
                    EXPECT_EQ(st.st_uid, 0u) << what << ": " << report;
                    EXPECT_EQ(st.st_mode & 0777, 0666 & ~umask_now) << what << ": " << report;
                    EXPECT_EQ(file_bytes(box.root / report), file_bytes(reference.root / report))
                        << what << ": " << report;
                }
            }
            EXPECT_TRUE(temporary_files(box).empty()) << what;
        }
    }
}

TEST(Tabrik, RenameThatKeepsFailing)
{
    // A final name that is a directory with something in it cannot be replaced.
    mailbox box;
    put_all_logs(box, records({outgoing_call(), incoming_call()}));
    put_old_reports(box);
    fs::remove(box.report("OUTD.ANS"));
    fs::create_directories(box.report("OUTD.ANS/inside"));
    program_result r = box.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_new_report(box, "OUTY"));
    EXPECT_TRUE(has_new_report(box, "OUTM"));
    EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"));
    EXPECT_TRUE(fs::is_directory(box.report("OUTD.ANS/inside")));
    EXPECT_TRUE(has_old_report(box, "INY"));
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{"OUTD.$$2"});
}

TEST(Tabrik, MissingReportDirectory)
{
    struct missing_case {
        const char* what;
        bool with_log;
        int status;
    };
    for (const missing_case& c : {missing_case{"a call log", true, 1}, missing_case{"no call log", false, 6}}) {
        mailbox box;
        fs::remove(box.root / "reports");
        if (c.with_log)
            put_file(box.log("IN1261218.ASC"), records({outgoing_call()}));
        auto before = box.files();
        program_result r = box.run();
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(box.files(), before) << c.what;
    }
}

TEST(Tabrik, ShortagesAndAMissingLogDirectoryFail)
{
    struct shortage_case {
        const char* what;
        // Prepares the mailbox; the environment of the preload, none for a run without it.
        std::function<std::vector<std::string>(const mailbox&)> make;
        int status;
        std::vector<std::string> written;
        const char* done = nullptr;  // a line the preload reports when it did what it was asked
    };
    auto day_log_only_in_lower_case = [](const mailbox& b, int error) {
        fs::rename(b.log(day_log), b.log("in1261218.asc"));
        return std::vector<std::string>{"SHORTAGE_OPENDIR_ERRNO=" + std::to_string(error)};
    };
    const shortage_case cases[] = {
        {"listing the log directory: no memory",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, ENOMEM); }, 1, year_and_month},
        {"listing the log directory: no descriptor left",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, EMFILE); }, 1, year_and_month},
        {"listing the log directory: searchable, not listable",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, EACCES); }, 6,
         {"OUTY", "OUTM", "INY", "INM"}},
        {"listing the log directory: an I/O error",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, EIO); }, 1, year_and_month},
        // What says that the log is not there is no failure.
        {"listing the log directory: removed meanwhile",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, ENOENT); }, 6,
         {"OUTY", "OUTM", "INY", "INM"}},
        {"listing the log directory: no longer a directory",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, ENOTDIR); }, 6,
         {"OUTY", "OUTM", "INY", "INM"}},
        {"day log the operator's link through a file",
         [](const mailbox& b) {
             fs::remove(b.log(day_log));
             fs::create_symlink("/etc/passwd/x", b.log(day_log));
             return std::vector<std::string>{};
         },
         6, {"OUTY", "OUTM", "INY", "INM"}},
        {"day log in another letter case the operator's link through a file",
         [](const mailbox& b) {
             fs::remove(b.log(day_log));
             fs::create_symlink("/etc/passwd/x", b.log("in1261218.asc"));
             return std::vector<std::string>{};
         },
         6, {"OUTY", "OUTM", "INY", "INM"}},
        {"day log in another letter case the operator's looping link",
         [](const mailbox& b) {
             fs::remove(b.log(day_log));
             fs::create_symlink("in1261218.asc", b.log("in1261218.asc"));
             return std::vector<std::string>{};
         },
         6, {"OUTY", "OUTM", "INY", "INM"}},
        {"day log cut short once both its kinds have it open",
         [](const mailbox& b) {
             return std::vector<std::string>{"SHORTAGE_CUT_FILE=" + b.log(day_log), "SHORTAGE_CUT_OPENS=2"};
         },
         1, year_and_month, "cut"},
        {"log directory not there",
         [](const mailbox& b) {
             put_file(b.root / "rufzahl.cfg", "Beispielbox\nreports\n/nonexistent/logs\n");
             return std::vector<std::string>{};
         },
         1, {}},
        {"log directory a file",
         [](const mailbox& b) {
             fs::remove_all(b.root / "logs");
             put_file(b.root / "logs", records({outgoing_call()}));
             return std::vector<std::string>{};
         },
         1, {}},
        {"log directory without call logs",
         [](const mailbox& b) {
             for (const auto& entry : fs::directory_iterator(b.root / "logs"))
                 fs::remove(entry.path());
             return std::vector<std::string>{};
         },
         6, {}},
    };
    for (const shortage_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        temporary_directory scratch;
        program_setup setup(december_18_2026);
        setup.environment = c.make(box);
        if (!setup.environment.empty()) {
            setup.preloads = {SHORTAGE_PRELOAD};
            setup.environment.push_back("SHORTAGE_REPORT=" + scratch / "report");
        }
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        expect_written(box, c.written, c.what);
        EXPECT_TRUE(temporary_files(box).empty()) << c.what;
        if (c.done) {
            EXPECT_NE(file_bytes(scratch / "report").find(c.done), std::string::npos) << c.what;
        }
    }
}

// A file of holes costs its writer nothing and holds the run, and every run
// waiting for its lock, for as long as its zeros take to read; a call log
// beyond the build's bound, or far thinner on disk than its size, is not
// read, nor is the rest of one that grows past the bound while it is read.
// Bytes of `name` on disk: what its blocks hold.
std::uintmax_t on_disk(const std::string& name)
{
    struct stat status;
    EXPECT_EQ(stat(name.c_str(), &status), 0) << name;
    return static_cast<std::uintmax_t>(status.st_blocks) * 512;
}

TEST(Tabrik, ACallLogBeyondTheBoundOrOfHolesIsNotRead)
{
    const std::uint64_t bound = TABRIK_CALL_LOG_BOUND;
    const std::string too_large = "larger than a call log may be (" + std::to_string(bound) + " bytes)";
    const std::string holes = "a file with holes, far larger than what it holds on disk";
    struct extent_case {
        const char* what;
        std::function<std::vector<std::string>(const mailbox&)> make;  // the day log; the preload's environment
        int status;
        std::string line;  // the system log's, after the log's name
    };
    const extent_case cases[] = {
        {"day log of the bound, on disk",
         [&](const mailbox& b) {
             put_file(b.log(day_log), std::string(bound, '\0'));
             return std::vector<std::string>{};
         },
         6, ""},
        {"day log a byte beyond the bound",
         [&](const mailbox& b) {
             put_file(b.log(day_log), std::string(bound, '\0'));
             fs::resize_file(b.log(day_log), bound + 1);
             return std::vector<std::string>{};
         },
         1, ": cannot open: " + too_large + "; OUTD and later reports kept"},
        {"day log a terabyte of holes",
         [&](const mailbox& b) {
             put_file(b.log(day_log), "");
             fs::resize_file(b.log(day_log), 1ULL << 40);
             return std::vector<std::string>{};
         },
         1, ": cannot open: " + too_large + "; OUTD and later reports kept"},
        {"day log within the bound, holes but for one record",
         [&](const mailbox& b) {
             put_file(b.log(day_log), records({outgoing_call()}));
             fs::resize_file(b.log(day_log), bound / 2);
             return std::vector<std::string>{};
         },
         1, ": cannot open: " + holes + "; OUTD and later reports kept"},
        // Holes in a small log cost a read of nothing much.
        {"day log of 1 MiB, all holes",
         [&](const mailbox& b) {
             put_file(b.log(day_log), "");
             fs::resize_file(b.log(day_log), 1 << 20);
             return std::vector<std::string>{};
         },
         6, ""},
        {"day log a byte beyond 1 MiB, all holes",
         [&](const mailbox& b) {
             put_file(b.log(day_log), "");
             fs::resize_file(b.log(day_log), (1 << 20) + 1);
             return std::vector<std::string>{};
         },
         1, ": cannot open: " + holes + "; OUTD and later reports kept"},
        // A sixty-fourth of its size on disk is as thin as a log may be.
        {"day log a sixty-fourth of it on disk",
         [&](const mailbox& b) {
             fs::resize_file(b.log(day_log), 64 * on_disk(b.log(day_log)));
             return std::vector<std::string>{};
         },
         6, ""},
        {"day log less than a sixty-fourth of it on disk",
         [&](const mailbox& b) {
             fs::resize_file(b.log(day_log), 64 * on_disk(b.log(day_log)) + 64);
             return std::vector<std::string>{};
         },
         1, ": cannot open: " + holes + "; OUTD and later reports kept"},
        {"day log that grows past the bound once it is open",
         [&](const mailbox& b) {
             put_file(b.log(day_log), records({outgoing_call(), incoming_call()}));
             return std::vector<std::string>{"SHORTAGE_CUT_FILE=" + b.log(day_log), "SHORTAGE_CUT_OPENS=1",
                                             "SHORTAGE_CUT_SIZE=" + std::to_string(bound + 1)};
         },
         1, ": cannot read: " + too_large + "; OUTD and later reports kept"},
    };
    for (const extent_case& c : cases) {
        SCOPED_TRACE(c.what);
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        // A day log of 64 KiB on disk, unless the row writes its own.
        put_file(box.log(day_log), std::string(1 << 16, '\0'));
        put_old_reports(box);
        temporary_directory scratch;
        program_setup setup(december_18_2026);
        setup.environment = c.make(box);
        bool grows = !setup.environment.empty();
        if (grows) {
            setup.preloads = {SHORTAGE_PRELOAD};
            setup.environment.push_back("SHORTAGE_REPORT=" + scratch / "report");
        }
        captured_log log;
        log.prepare(setup);
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, "");
        expect_written(box, c.status == 6 ? all_kinds : year_and_month, c.what);
        EXPECT_TRUE(temporary_files(box).empty());
        std::vector<std::string> expected;
        if (!c.line.empty())
            expected.push_back("logs/" + day_log + c.line);
        EXPECT_EQ(log.lines("err"), expected) << log.all();
        if (grows) {
            EXPECT_NE(file_bytes(scratch / "report").find("cut"), std::string::npos) << "the log did not grow";
        }
    }
}

// Allocations fail from the Nth on, for every N of a run: the run ends with
// status 1 and the reports of the run so far, or completes.
TEST(Tabrik, AFailedAllocationEndsTheRunCleanly)
{
    // A sanitizer's runtime allocates for the program and for itself past the
    // preload, and does not survive its own allocations failing.
    if (SANITIZED_BUILD)
        GTEST_SKIP() << "the allocations of a sanitized build are the sanitizer's";
    temporary_directory scratch;
    const std::string report = scratch / "report";
    auto run_failing_from = [&](unsigned long first, const mailbox& box) {
        program_setup setup(december_18_2026);
        setup.preloads = {SHORTAGE_PRELOAD};
        setup.environment = {"SHORTAGE_MALLOC_FAIL_FROM=" + std::to_string(first), "SHORTAGE_REPORT=" + report};
        return box.run(setup);
    };
    mailbox clean;
    put_all_logs(clean, records({outgoing_call(), incoming_call()}));
    ASSERT_EQ(run_failing_from(0, clean).status, 6);
    unsigned long allocations = 0;
    ASSERT_EQ(std::sscanf(file_bytes(report).c_str(), "allocations %lu", &allocations), 1);
    ASSERT_NE(allocations, 0u) << "the preload saw no allocation";

    for (unsigned long first = 1; first <= allocations; ++first) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        program_result r = run_failing_from(first, box);
        std::string what = "allocations failing from " + std::to_string(first) + " of " + std::to_string(allocations);
        EXPECT_TRUE(r.status == 1 || r.status == 6) << what << ": status " << r.status;
        EXPECT_EQ(r.output, "") << what;
        std::size_t installed = 0;
        while (installed < all_kinds.size() && has_new_report(box, all_kinds[installed]))
            ++installed;
        expect_written(box, std::vector<std::string>(all_kinds.begin(), all_kinds.begin() + installed), what);
        if (r.status == 6) {
            EXPECT_EQ(installed, all_kinds.size()) << what;
        }
        EXPECT_TRUE(temporary_files(box).empty()) << what;
    }
}

// A read that gives part of what was asked leaves a partial record in the
// buffer, carried to its front; the next read must fill only the room left.
// A call log longer than the buffer, its first read short and the rest
// whole, gives the reports of an undisturbed run (a read past the buffer
// would corrupt the heap, which a sanitized build of this row shows).
TEST(Tabrik, AShortReadOfALongLogFillsOnlyTheBuffersRoom)
{
    std::string log;
    call_fields call;
    // Three buffers' worth: the read after the short one could take more than the room.
    for (int i = 0; i < 2100; ++i) {
        call.direction = 1 + i % 2;
        call.received = i;
        log += make_call_record(call);
    }
    mailbox alone;
    put_all_logs(alone, log);
    ASSERT_EQ(alone.run().status, 6);
    temporary_directory scratch;
    mailbox box;
    put_all_logs(box, log);
    program_setup setup(december_18_2026);
    add_fault_preload(setup, {"read", "call-log", 1, 1, "short", 0, 0, ""}, scratch / "calls");
    EXPECT_EQ(box.run(setup).status, 6);
    EXPECT_EQ(read_preload_report(scratch / "calls").acted, 1u);
    for (const char* name : report_names)
        for (const char* extension : {".ASC", ".ANS"})
            EXPECT_EQ(file_bytes(box.report(std::string(name) + extension)),
                      file_bytes(alone.report(std::string(name) + extension)))
                << name << extension;
}

// A call log cut while it is read ends the run, whatever was read before the cut.
TEST(Tabrik, CallLogCutWhileItIsRead)
{
    std::vector<call_fields> calls(40);
    for (std::size_t i = 0; i < calls.size(); i += 2)
        calls[i].direction = 1;
    const std::string log = records(calls);
    // Three calls and a part of the fourth stay.
    const std::string cut = log.substr(0, 3 * 189 + 100);

    temporary_directory scratch;
    mailbox box;
    put_file(box.log("IN1261218.ASC"), log);
    put_old_reports(box);
    program_setup setup(december_18_2026);
    // Cut after tabrik has opened it, before its first read.
    add_fault_preload(setup, {"read", "call-log", 1, every_later_call, "shrink", 0, static_cast<long long>(cut.size()), ""},
                      scratch / "calls");
    // A run that waits for the rest of the log for ever is killed after 10 s.
    setup.time_limit = 10;
    program_result r = box.run(setup);
    EXPECT_GT(read_preload_report(scratch / "calls").acted, 0u);
    EXPECT_EQ(r.status, 1) << "(-1: it did not exit)";
    EXPECT_EQ(r.output, "");
    for (const char* name : report_names)
        EXPECT_TRUE(has_old_report(box, name)) << name;
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
}

}  // namespace
