// Runs of tabrik that overlap, and runs ended by a signal in the middle.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "long_run.h"
#include "mailbox.h"

namespace {

const std::time_t december_19_2026 = noon_utc(2026, 12, 19);

// Waits until `waiting` is blocked on a lock of the file system; false when
// `holding` or `waiting` ended first.
bool wait_until_blocked(pid_t waiting, pid_t holding)
{
    const std::string mark = " " + std::to_string(waiting) + " ";
    for (;;) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line))
            if (line.find("->") != std::string::npos && line.find(mark) != std::string::npos)
                return true;
        if (has_ended(holding) || has_ended(waiting))
            return false;
        std::this_thread::yield();
    }
}

void put_long_logs(const mailbox& box, const std::string& log)
{
    put_all_logs(box, log);
    put_file(box.log("IN1261219.ASC"), log);
}

TEST(Overlap, ASecondRunWaitsForTheFirst)
{
    const std::string log = long_log();
    mailbox solo_18, solo_19;
    put_long_logs(solo_18, log);
    put_long_logs(solo_19, log);
    ASSERT_EQ(solo_18.run().status, 6);
    ASSERT_EQ(solo_19.run({"-j", "-m"}, december_19_2026).status, 6);
    const auto reports_18 = final_reports(solo_18);
    const auto reports_19 = final_reports(solo_19);

    struct overlap_case {
        const char* what;
        const char* trigger;  // the first run's temporary file that must have grown first
        program_setup second;
        bool kill_second;  // once it waits for the first
        std::set<std::string> of_the_second;  // final reports that are the second run's
    };
    const overlap_case cases[] = {
        {"identical second run", "OUTY.$$1", program_setup(december_18_2026), false, {}},
        {"second run killed while it waits", "OUTY.$$1", program_setup(december_18_2026), true, {}},
        {"-j -m run of the 19th while OUTD of the 18th is written", "OUTD.$$1",
         program_setup(december_19_2026, {"-j", "-m"}), false, {"OUTD.ASC", "OUTD.ANS", "IND.ASC", "IND.ANS"}},
    };
    for (const overlap_case& c : cases) {
        mailbox box;
        put_long_logs(box, log);
        put_old_reports(box);
        pid_t first = start_program(TABRIK_PROGRAM, box.root.path, program_setup(december_18_2026));
        ASSERT_GT(first, 0);
        int first_status = -1;
        ASSERT_TRUE(wait_for_size(box.report(c.trigger), 1 << 20, first, first_status)) << c.what;
        pid_t second = start_program(TABRIK_PROGRAM, box.root.path, c.second);
        ASSERT_GT(second, 0);
        if (c.kill_second) {
            EXPECT_TRUE(wait_until_blocked(second, first)) << c.what;
            kill(second, SIGKILL);
        }
        first_status = wait_program(first);
        int second_status = wait_program(second);

        EXPECT_EQ(first_status, 6) << c.what;
        if (!c.kill_second) {
            EXPECT_EQ(second_status, 6) << c.what;
        }
        for (const auto& [file, bytes] : final_reports(box)) {
            bool second_s = c.of_the_second.count(file) != 0;
            EXPECT_TRUE(bytes == (second_s ? reports_19 : reports_18).at(file))
                << c.what << ": " << file << " is not the " << (second_s ? "second" : "first") << " run's";
        }
        EXPECT_EQ(temporary_files(box), std::vector<std::string>{}) << c.what;
    }
}

TEST(Overlap, ASignalEndsTheRunAndRemovesItsTemporaryFiles)
{
    const std::string log = long_log();
    mailbox solo;
    put_all_logs(solo, log);
    ASSERT_EQ(solo.run().status, 6);
    const auto complete = final_reports(solo);

    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        mailbox box;
        put_all_logs(box, log);
        put_old_reports(box);
        pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, program_setup(december_18_2026));
        ASSERT_GT(pid, 0);
        int status = -1;
        ASSERT_TRUE(wait_for_size(box.report("OUTM.$$2"), 1 << 20, pid, status)) << signal_number;
        kill(pid, signal_number);
        EXPECT_EQ(wait_program(pid), 1) << signal_number;
        EXPECT_EQ(temporary_files(box), std::vector<std::string>{}) << signal_number;
        // OUTY may be installed already; OUTM is not complete, so it and every later kind are old.
        const auto reports = final_reports(box);
        EXPECT_TRUE(reports.at("OUTY.ASC") == complete.at("OUTY.ASC") || reports.at("OUTY.ASC") == "old plain OUTY");
        EXPECT_TRUE(reports.at("OUTY.ANS") == complete.at("OUTY.ANS") ||
                    reports.at("OUTY.ANS") == "old coloured OUTY");
        for (const char* name : {"OUTM", "OUTD", "INY", "INM", "IND"})
            EXPECT_TRUE(has_old_report(box, name)) << signal_number << ": " << name;
    }
}

}  // namespace
