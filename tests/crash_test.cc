// Here: runs killed outright (SIGKILL) at any moment, which no clean-up sees.
//
// tabrik killed at many moments of a long run never leaves a partial report.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "long_run.h"
#include "mailbox.h"

namespace {

TEST(CrashConsistency, KilledRunsLeaveOldOrCompleteReports)
{
    const std::string log = long_log();

    // The complete reports, from a run that is left alone.
    mailbox reference;
    put_all_logs(reference, log);
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(reference.run().status, 6);
    auto run_time = std::chrono::steady_clock::now() - started;
    const auto complete = final_reports(reference);

    mailbox box;
    put_all_logs(box, log);
    put_old_reports(box);
    constexpr int kills = 60;
    int interrupted = 0;  // kills that caught the run while it wrote a report
    for (int i = 0; i < kills; ++i) {
        const auto before = final_reports(box);
        pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, program_setup(december_18_2026));
        ASSERT_GT(pid, 0);
        // Moments spread over the whole run, the last ones a little beyond its end.
        std::this_thread::sleep_for(run_time * i / (kills - 5));
        kill(pid, SIGKILL);
        (void)wait_program(pid);
        if (!temporary_files(box).empty())
            ++interrupted;
        for (const auto& [file, bytes] : final_reports(box)) {
            const std::string& old = before.at(file);
            EXPECT_TRUE(bytes == old || bytes == complete.at(file))
                << "kill " << i << ": " << file << " is neither the previous nor the complete report";
        }
    }

    // Else the kills all missed the run and proved nothing.
    EXPECT_GT(interrupted, 0);
    std::printf("%d of %d kills interrupted a report; a whole run took %lld ms\n", interrupted, kills,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(run_time).count()));

    ASSERT_EQ(box.run().status, 6);
    EXPECT_EQ(final_reports(box), complete);
    EXPECT_TRUE(temporary_files(box).empty());
}

}  // namespace
