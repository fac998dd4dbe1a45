// Runs of tabrik that overlap, and runs ended by a signal in the middle.
//
// The mailboxes have a small year log and large month and day logs, so that
// the year's kinds are installed while later kinds are still being written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fault_preload.h"
#include "long_run.h"
#include "mailbox.h"

namespace {

const std::time_t december_19_2026 = noon_utc(2026, 12, 19);

// A few calls for the year, the long log for the month and the day, of the 18th and the 19th.
void put_logs(const mailbox& box, const std::string& log)
{
    put_file(box.log("IN126.ASC"), log.substr(0, 4 * 189));
    for (const char* name : {"IN12612.ASC", "IN1261218.ASC", "IN1261219.ASC"})
        put_file(box.log(name), log);
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Overlap, ASecondRunWaitsForTheFirst)
{
    temporary_directory scratch;
    const std::string log = long_log();
    mailbox solo_18, solo_19;
    put_logs(solo_18, log);
    put_logs(solo_19, log);
    program_setup counted(december_18_2026);
    add_fault_preload(counted, {}, scratch / "solo");
    ASSERT_EQ(solo_18.run(counted).status, 6);
    const unsigned long long whole_run_bytes = read_preload_report(scratch / "solo").written_bytes["report-temporary"];
    ASSERT_GT(whole_run_bytes, 0u);
    ASSERT_EQ(solo_19.run({"-j", "-m"}, december_19_2026).status, 6);
    const auto reports_18 = final_reports(solo_18);
    const auto reports_19 = final_reports(solo_19);

    // Where the first run pauses: as it is about to give up the lock, at the
    // close of the lock file; or before the sync of the report directory
    // after its first kind's renames, later kinds still to come.
    const chosen_calls at_the_lock_release{"close", "lock-file", 1, 1, "pause", 0, 0, ""};
    const chosen_calls after_the_first_kind{"sync", "report-directory", 1, 1, "pause", 0, 0, ""};
    const std::set<std::string> year = {"OUTY.ASC", "OUTY.ANS", "INY.ASC", "INY.ANS"};
    const std::set<std::string> month_and_day = {"OUTM.ASC", "OUTM.ANS", "OUTD.ASC", "OUTD.ANS",
                                                 "INM.ASC",  "INM.ANS",  "IND.ASC",  "IND.ANS"};
    struct overlap_case {
        const char* what;
        // The second run starts once this temporary file of the first has grown
        // past 1 MiB; or, where null, once the first pauses at `paused_at` and
        // goes on only when the second waits for it.
        const char* trigger;
        chosen_calls paused_at;
        program_setup second;
        bool kill_second;                     // once it waits for the first
        const char* blocked;                  // a directory at this temporary name fails the first run there
        std::set<std::string> of_the_second;  // final reports that are the second run's
        std::set<std::string> kept;           // final reports that keep their previous bytes
        std::vector<std::string> left;        // temporary names that stay
    };
    const overlap_case cases[] = {
        {"identical second run", "OUTM.$$1", {}, program_setup(december_18_2026), false, nullptr, {}, {}, {}},
        // Killed while the first, past its first kind, has later kinds' temporary files open.
        {"second run killed while it waits", nullptr, after_the_first_kind, program_setup(december_18_2026), true,
         nullptr, {}, {}, {}},
        {"-j -m run of the 19th while OUTD of the 18th is written", "OUTD.$$1", {},
         program_setup(december_19_2026, {"-j", "-m"}), false, nullptr, {"OUTD.ASC", "OUTD.ANS", "IND.ASC", "IND.ANS"},
         {}, {}},
        // Its later kinds are stopped and their temporary files removed before
        // the lock goes: none is left when it goes, and the second run meets none.
        {"-j run while the first fails at its first kind", nullptr, at_the_lock_release,
         program_setup(december_18_2026, {"-j"}), false, "OUTY.$$2", month_and_day, year, {"OUTY.$$2"}},
    };
    for (const overlap_case& c : cases) {
        mailbox box;
        put_logs(box, log);
        put_old_reports(box);
        const auto old_reports = final_reports(box);
        if (c.blocked)
            fs::create_directory(box.report(c.blocked));
        const std::string pause = scratch / "pause";
        fs::remove(pause);
        ASSERT_EQ(mkfifo(pause.c_str(), 0600), 0);
        program_setup first_setup(december_18_2026);
        const bool pausing = c.trigger == nullptr;
        chosen_calls paused_at = c.paused_at;
        paused_at.pause = pause;
        add_fault_preload(first_setup, paused_at, scratch / "first");
        pid_t first = start_program(TABRIK_PROGRAM, box.root.path, first_setup);
        ASSERT_GT(first, 0);
        int paused = -1, first_status = -1;
        if (pausing) {
            paused = wait_for_pause(pause, first);
            ASSERT_GE(paused, 0) << c.what << ": the first run ended before it paused";
            if (c.paused_at.file_class == at_the_lock_release.file_class) {
                EXPECT_EQ(sorted(temporary_files(box)), c.left) << c.what << ": as the first run gives up its lock";
            }
        } else {
            ASSERT_TRUE(wait_for_size(box.report(c.trigger), 1 << 20, first, first_status)) << c.what;
        }
        program_setup second_setup = c.second;
        add_fault_preload(second_setup, {}, scratch / "second");
        pid_t second = start_program(TABRIK_PROGRAM, box.root.path, second_setup);
        ASSERT_GT(second, 0);
        if (c.kill_second || pausing) {
            EXPECT_TRUE(wait_until_blocked(second, first)) << c.what << ": the second run does not wait";
        }
        if (c.kill_second)
            kill(second, SIGKILL);
        if (pausing)
            close(paused);
        first_status = wait_program(first);
        int second_status = wait_program(second);

        EXPECT_EQ(first_status, c.blocked ? 1 : 6) << c.what;
        if (!c.kill_second) {
            EXPECT_EQ(second_status, 6) << c.what;
            // Each temporary name it removed before creating its own held nothing.
            preload_report second_report = read_preload_report(scratch / "second");
            EXPECT_TRUE(second_report.written) << c.what;
            EXPECT_EQ(calls_of(second_report.succeeded, "unlink", "report-temporary"), 0u)
                << c.what << ": the second run met a temporary file of the first";
        }
        if (c.blocked) {
            // Once its first kind has failed, its later kinds stop early: they
            // are not written whole to be thrown away.
            preload_report first_report = read_preload_report(scratch / "first");
            ASSERT_TRUE(first_report.written_after_failed_open.count("report-temporary")) << c.what;
            EXPECT_LT(first_report.written_after_failed_open["report-temporary"], whole_run_bytes / 10) << c.what;
        }
        for (const auto& [file, bytes] : final_reports(box)) {
            const bool second_s = c.of_the_second.count(file) != 0;
            const auto& second_reports = c.second.now == december_19_2026 ? reports_19 : reports_18;
            const std::string& expected =
                c.kept.count(file) ? old_reports.at(file) : (second_s ? second_reports : reports_18).at(file);
            EXPECT_TRUE(bytes == expected) << c.what << ": " << file << " is not the "
                                           << (c.kept.count(file) ? "previous report"
                                                                  : second_s ? "second run's" : "first run's");
        }
        EXPECT_EQ(sorted(temporary_files(box)), c.left) << c.what;
    }
}

TEST(Overlap, ASignalEndsTheRunAndRemovesItsTemporaryFiles)
{
    temporary_directory scratch;
    const std::string log = long_log();
    mailbox solo;
    put_logs(solo, log);
    ASSERT_EQ(solo.run().status, 6);
    const auto complete = final_reports(solo);

    struct signal_case {
        int signal_number;
        const char* when;
        // The signal comes once this temporary file has grown past 1 MiB, or
        // else while the run waits before its sync of the report directory of
        // this number (from 1; one after the renames of each kind, in the
        // order of the kinds).  A pause within the renames of a kind would
        // hold the signal off until both are done.
        const char* growing;
        unsigned long paused_directory_sync;
        int installed_least, installed_most;  // kinds installed when the signal came, in their order
    };
    const signal_case cases[] = {
        {SIGTERM, "while OUTM is written", "OUTM.$$2", 0, 0, 1},
        {SIGINT, "after OUTY is installed, with OUTM complete", nullptr, 1, 1, 1},
        {SIGHUP, "while IND, the last kind, is written", "IND.$$2", 0, 0, 5},
    };
    for (const signal_case& c : cases) {
        mailbox box;
        put_logs(box, log);
        put_old_reports(box);
        const std::string pause = scratch / "pause";
        fs::remove(pause);
        ASSERT_EQ(mkfifo(pause.c_str(), 0600), 0);
        program_setup setup(december_18_2026);
        if (!c.growing)
            add_fault_preload(setup, {"sync", "report-directory", c.paused_directory_sync, 1, "pause", 0, 0, pause},
                              scratch / "calls");
        pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, setup);
        ASSERT_GT(pid, 0);
        int paused = -1, status = -1;
        if (c.growing) {
            ASSERT_TRUE(wait_for_size(box.report(c.growing), 1 << 20, pid, status)) << c.when;
        } else {
            paused = wait_for_pause(pause, pid);
            ASSERT_GE(paused, 0) << c.when << ": the run ended before that rename";
        }
        kill(pid, c.signal_number);
        EXPECT_EQ(wait_program(pid), 1) << c.when;
        if (paused >= 0)
            close(paused);
        EXPECT_EQ(temporary_files(box), std::vector<std::string>{}) << c.when;
        // The kinds installed before the signal have their new reports, every later kind its previous ones.
        const auto reports = final_reports(box);
        int installed = 0;
        while (installed < 6 && reports.at(std::string(report_names[installed]) + ".ASC") ==
                                    complete.at(std::string(report_names[installed]) + ".ASC"))
            ++installed;
        EXPECT_GE(installed, c.installed_least) << c.when;
        EXPECT_LE(installed, c.installed_most) << c.when;
        for (int kind = 0; kind < 6; ++kind) {
            const std::string name = report_names[kind];
            if (kind < installed) {
                EXPECT_EQ(reports.at(name + ".ANS"), complete.at(name + ".ANS")) << c.when << ": " << name;
            } else {
                EXPECT_TRUE(has_old_report(box, name)) << c.when << ": " << name;
            }
        }
    }
}

}  // namespace
