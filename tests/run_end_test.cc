// Every run ends soon and says why once: a signal wherever it meets the run's
// own thread, a system log that takes nothing, a caller's alarm during the
// wait for another run's lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "captured_log.h"
#include "long_run.h"
#include "mailbox.h"

namespace {

struct signal_case {
    const char* what;
    const char* renamed;  // the temporary file after whose rename SIGTERM comes
    const char* paused;   // the thread paused where the two meet, or ""
    std::vector<std::string> new_reports;
};

TEST(RunEnd, ASignalEndsTheRunAloneWhereverItMeetsTheRunsThread)
{
    const std::vector<std::string> up_to_outd = {"OUTY", "OUTM", "OUTD"};
    const std::vector<std::string> all(std::begin(report_names), std::end(report_names));
    const signal_case cases[] = {
        {"during OUTD's installation", "OUTD.$$1", "", up_to_outd},
        {"during OUTD's installation, the signal thread late", "OUTD.$$1", "signal-thread", up_to_outd},
        {"during OUTD's installation, the run's thread late", "OUTD.$$1", "signalling-thread", up_to_outd},
        {"during the last installation", "IND.$$1", "", all},
        {"during the last installation, the signal thread late", "IND.$$1", "signal-thread", all},
        {"during the last installation, the run's thread late", "IND.$$1", "signalling-thread", all},
    };
    for (const signal_case& c : cases) {
        SCOPED_TRACE(c.what);
        mailbox box;
        put_all_logs(box, records({call_fields{}}));
        put_old_reports(box);
        program_setup setup(december_18_2026, {},
                            {std::string("TABRIK_RENAME_HOOK=") + c.renamed, "TABRIK_RENAME_ACT=signal",
                             std::string("TABRIK_PAUSE=") + c.paused});
        setup.preloads.push_back(RENAME_HOOK_PRELOAD);
        setup.preloads.push_back(PAUSE_PRELOAD);
        captured_log log;
        log.prepare(setup);
        EXPECT_EQ(box.run(setup).status, 1);
        EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
        for (const char* name : report_names) {
            bool is_new = std::find(c.new_reports.begin(), c.new_reports.end(), name) != c.new_reports.end();
            EXPECT_TRUE(is_new ? has_new_report(box, name) : has_old_report(box, name)) << name;
        }
        // One line, the signal's: not a failure of the run's own besides it.
        std::vector<std::string> lines = log.lines("err");
        ASSERT_EQ(lines.size(), 1u) << log.all();
        EXPECT_EQ(lines[0].rfind("ended by SIGTERM", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("; temporary files removed"), std::string::npos) << lines[0];
        EXPECT_EQ(log.lines("notice"), std::vector<std::string>{}) << log.all();
    }
}

// A log socket whose daemon has stopped reading: its queue is full, so a
// line sent to it waits for room that never comes.
struct stalled_log {
    temporary_directory directory;
    std::string path = directory / "log";
    int daemon = -1;
    int filler = -1;

    stalled_log()
    {
        fs::permissions(directory.path, fs::perms::all);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        daemon = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        filler = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (daemon < 0 || filler < 0 || bind(daemon, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            chmod(path.c_str(), 0777) != 0 ||
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        while (send(filler, "x", 1, 0) == 1) {
        }
    }
    ~stalled_log()
    {
        close(filler);
        close(daemon);
    }
    bool full() const { return filler >= 0 && send(filler, "x", 1, MSG_DONTWAIT) < 0 && errno == EAGAIN; }
    // The program's lines go to this socket, and each says whether the lock is still held when it is sent.
    void prepare(program_setup& setup, const captured_log& probes, const mailbox& box) const
    {
        probes.prepare(setup);
        setup.environment.push_back("TABRIK_SYSLOG_STALL=" + path);
        setup.environment.push_back("TABRIK_LOCK_PROBE=" + box.report("tabrik.lock"));
    }
};

struct stall_case {
    const char* what;
    std::function<void(mailbox&, program_setup&)> set_up;
    int status;
    std::vector<std::string> new_reports;
    std::vector<std::string> left;  // in the report directory under temporary names
};

TEST(RunEnd, AStalledSystemLogHoldsNoRunAndNoLock)
{
    const std::string small = records({call_fields{}});
    const stall_case cases[] = {
        {"a notice of the missing call logs",
         [&](mailbox& b, program_setup&) { put_file(b.log("IN1261218.ASC"), small); }, 6, {"OUTD", "IND"}, {}},
        {"a failure's line",
         [&](mailbox& b, program_setup&) {
             put_all_logs(b, small);
             fs::create_directory(b.report("INY.$$2"));
         },
         // What stands at the coloured file's name stays; the plain file goes.
         1, {"OUTY", "OUTM", "OUTD"}, {"INY.$$2"}},
        {"a signal's line",
         [&](mailbox& b, program_setup& s) {
             put_all_logs(b, small);
             s.environment.push_back("TABRIK_RENAME_HOOK=OUTM.$$1");
             s.environment.push_back("TABRIK_RENAME_ACT=signal");
             s.preloads.push_back(RENAME_HOOK_PRELOAD);
         },
         1, {"OUTY", "OUTM"}, {}},
    };
    for (const stall_case& c : cases) {
        SCOPED_TRACE(c.what);
        stalled_log stalled;
        ASSERT_TRUE(stalled.full());
        mailbox box;
        put_old_reports(box);
        program_setup setup(december_18_2026);
        captured_log probes;
        stalled.prepare(setup, probes, box);
        c.set_up(box, setup);
        // A run that waited for the log for ever would be ended by the harness's time limit instead.
        EXPECT_EQ(box.run(setup).status, c.status);
        std::vector<std::string> left = temporary_files(box);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        for (const char* name : report_names) {
            bool is_new = std::find(c.new_reports.begin(), c.new_reports.end(), name) != c.new_reports.end();
            EXPECT_TRUE(is_new ? has_new_report(box, name) : has_old_report(box, name)) << name;
        }
        // Each line was offered to the stalled log only once the lock was given back.
        std::string probed = probes.all();
        EXPECT_NE(probed.find("probe free"), std::string::npos) << probed;
        EXPECT_EQ(probed.find("probe held"), std::string::npos) << probed;
        EXPECT_TRUE(stalled.full());
    }
}

TEST(RunEnd, EnvdateEndsWhateverTheSystemLogDoes)
{
    stalled_log stalled;
    ASSERT_TRUE(stalled.full());
    temporary_directory directory;
    fs::create_directory(directory / "ENVS2.BAT");  // cannot be replaced: a failure's line
    program_setup setup(december_18_2026, {}, {"TABRIK_SYSLOG_STALL=" + stalled.path});
    setup.preloads.push_back(SYSLOG_CAPTURE_PRELOAD);
    EXPECT_EQ(run_program(ENVDATE_PROGRAM, directory.path, setup).status, 255);
    EXPECT_TRUE(stalled.full());
}

TEST(RunEnd, ACallersAlarmStaysInForceWhileTheRunWaitsForTheLock)
{
    mailbox box;
    put_all_logs(box, long_log());
    put_old_reports(box);
    pid_t first = start_program(TABRIK_PROGRAM, box.root.path, program_setup(december_18_2026));
    ASSERT_GT(first, 0);
    int status = -1;
    ASSERT_TRUE(wait_for_size(box.report("OUTY.$$1"), 1 << 20, first, status));
    kill(first, SIGSTOP);
    // The caller sets an alarm, as a job runner's time limit does, and execs the run.
    pid_t second = start_program("/usr/bin/perl", box.root.path,
                                 program_setup(december_18_2026, {"-e", "alarm 1; exec @ARGV or exit 127", TABRIK_PROGRAM}));
    ASSERT_GT(second, 0);
    EXPECT_EQ(wait_program_for_signal(second), SIGALRM);
    kill(first, SIGCONT);
    EXPECT_EQ(wait_program(first), 6);
}

}  // namespace
