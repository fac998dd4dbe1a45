// How a run waits for another run's lock: once told, bounded by the build's
// bound across every replacement of the lock file, and on the file that
// stands at the name when the lock comes.  The waits pass on a clock of the
// preload's, so no row waits the bound itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "captured_log.h"
#include "fault_preload.h"
#include "long_run.h"
#include "mailbox.h"

namespace {

constexpr long long bound_ms = 1000LL * TABRIK_LOCK_WAIT_SECONDS;

// A mailbox whose lock file exists, as every run leaves it.
struct locked_mailbox : mailbox {
    std::string lock = fs::canonical(root / "reports").string() + "/tabrik.lock";
    locked_mailbox()
    {
        put_all_logs(*this, records({call_fields{}}));
        put_file(lock, "");
        fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);  // as a run makes it here
        put_old_reports(*this);
    }
};

// A lock of the test's own on `path`, held until it goes.
struct held_lock {
    int fd;
    explicit held_lock(const std::string& path, int operation = LOCK_EX) : fd(open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        if (fd >= 0 && flock(fd, operation) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~held_lock()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The run's waits on the preload's clock, in milliseconds, added up.
long long waited_ms(const std::string& file)
{
    long long total = 0;
    std::ifstream in(file);
    for (std::string word; in >> word;)
        if (word != "waited")
            total += std::stoll(word);
    return total;
}

struct clocked_run {
    captured_log log;
    std::string waits = log.directory / "waits";
    program_setup setup{december_18_2026};
    clocked_run()
    {
        log.prepare(setup);
        setup.preloads.push_back(VIRTUAL_CLOCK_PRELOAD);
        setup.environment.push_back("TABRIK_VIRTUAL_WAIT=" + waits);
    }
};

TEST(LockWait, ARunGivesUpAtTheBoundAndSaysSoOnce)
{
    const std::string seconds = std::to_string(TABRIK_LOCK_WAIT_SECONDS) + " seconds";
    struct give_up_case {
        const char* what;
        bool held;           // by another process all along
        int operation;       // its lock
        bool replaced;       // the lock file replaced after every lock taken
        std::size_t notices; // lines that the run waits
        std::string cause;
        bool replaced_while_waiting = false;  // once, by a file of nobody's lock
    };
    const give_up_case cases[] = {
        {"the lock held all along", true, LOCK_EX, false, 1, "another run held the lock for " + seconds},
        // A run takes no shared lock: whoever holds one is no run.
        {"a shared lock held all along", true, LOCK_SH, false, 1,
         "held by another process, not a run, for " + seconds},
        // The file waited for is no longer there to look at: told as before.
        {"the lock held all along, its name given to another file meanwhile", true, LOCK_EX, false, 1,
         "another run held the lock for " + seconds, true},
        {"the lock file replaced for ever", false, LOCK_EX, true, 0, "another run held the lock for " + seconds},
    };
    for (const give_up_case& c : cases) {
        SCOPED_TRACE(c.what);
        locked_mailbox box;
        held_lock other(box.lock, c.operation);
        if (!c.held)
            close(std::exchange(other.fd, -1));
        ASSERT_EQ(other.fd >= 0, c.held);
        clocked_run run;
        if (c.replaced)
            run.setup.environment.push_back("TABRIK_REPLACE_LOCK=" + box.lock);
        if (c.replaced_while_waiting)
            run.setup.environment.push_back("TABRIK_REPLACE_LOCK_WHILE_WAITING=" + box.lock);
        EXPECT_EQ(box.run(run.setup).status, 1);
        long long waited = waited_ms(run.waits);
        // The bound, on a clock that moves only while the run waits: neither
        // a turn short of it nor one beyond it.
        EXPECT_GE(waited, bound_ms - 100);
        EXPECT_LE(waited, bound_ms);
        for (const char* name : report_names)
            EXPECT_TRUE(has_old_report(box, name)) << name;
        EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
        std::vector<std::string> notices = run.log.lines("notice");
        ASSERT_EQ(notices.size(), c.notices) << run.log.all();
        if (c.notices != 0) {
            EXPECT_EQ(notices[0], "waiting for another run's lock reports/tabrik.lock");
        }
        std::vector<std::string> errors = run.log.lines("err");
        ASSERT_EQ(errors.size(), 1u) << run.log.all();
        EXPECT_EQ(errors[0], "reports/tabrik.lock: cannot lock: " + c.cause + "; OUTY and later reports kept");
    }
}

TEST(LockWait, TheLockIsTakenOnWhatStandsAtTheNameWhenItComes)
{
    struct turn_case {
        const char* what;
        bool replaced;  // by a file another process holds a lock on too, else removed
    };
    const turn_case cases[] = {
        {"the lock file removed while the run waits", false},
        {"the lock file replaced while the run waits", true},
    };
    for (const turn_case& c : cases) {
        SCOPED_TRACE(c.what);
        locked_mailbox box;
        auto other = std::make_unique<held_lock>(box.lock);
        ASSERT_GE(other->fd, 0);
        captured_log log;
        program_setup setup(december_18_2026);
        log.prepare(setup);
        pid_t run = start_program(TABRIK_PROGRAM, box.root.path, setup);
        ASSERT_TRUE(wait_until_blocked(run));
        std::unique_ptr<held_lock> next;
        if (c.replaced) {
            put_file(box.lock + ".new", "");
            fs::permissions(box.lock + ".new", fs::perms::owner_read | fs::perms::owner_write);
            next = std::make_unique<held_lock>(box.lock + ".new");
            ASSERT_GE(next->fd, 0);
            fs::rename(box.lock + ".new", box.lock);
        } else {
            fs::remove(box.lock);
        }
        other.reset();
        if (next) {
            EXPECT_TRUE(wait_until_blocked(run)) << "the run went on with the lock of a file no longer named";
            next.reset();
        }
        EXPECT_EQ(wait_program(run), 6);
        for (const char* name : report_names)
            EXPECT_TRUE(has_new_report(box, name)) << name;
        EXPECT_TRUE(fs::is_regular_file(box.lock));
        // Told once, however many turns the wait took.
        EXPECT_EQ(log.lines("notice"), std::vector<std::string>{"waiting for another run's lock reports/tabrik.lock"});
        EXPECT_EQ(log.lines("err"), std::vector<std::string>{});
    }
}

TEST(LockWait, RootTakesTheLockFileThatItsOwnEarlierRunLeft)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the reports to the mailbox account";
    locked_mailbox box;
    fs::permissions(box.root.path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(chown(box.report("").c_str(), unprivileged_user, unprivileged_group), 0);
    ASSERT_EQ(chmod(box.lock.c_str(), 0600), 0);  // root's, as an earlier run of root may leave it
    EXPECT_EQ(box.run().status, 6);
    for (const char* name : report_names)
        EXPECT_TRUE(has_new_report(box, name)) << name;
}

// The waiter's flock answers with an error: no lock, so nothing written,
// the other run's reports left to it and the cause in the line.
TEST(LockWait, AWaitWhoseLockFailsWritesNothing)
{
    locked_mailbox box;
    held_lock other(box.lock);
    ASSERT_GE(other.fd, 0);
    temporary_directory scratch;
    captured_log log;
    program_setup setup(december_18_2026);
    log.prepare(setup);
    // The first flock finds the lock held; the second is the waiter's, on a
    // copy of the descriptor, which the preload knows by no file's class.
    add_fault_preload(setup, {"lock", "any", 2, 1, "fail", EIO, 0, ""}, scratch / "calls");
    EXPECT_EQ(box.run(setup).status, 1);
    EXPECT_EQ(read_preload_report(scratch / "calls").acted, 1u);
    for (const char* name : report_names)
        EXPECT_TRUE(has_old_report(box, name)) << name;
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
    std::vector<std::string> errors = log.lines("err");
    ASSERT_EQ(errors.size(), 1u) << log.all();
    EXPECT_EQ(errors[0], "reports/tabrik.lock: cannot lock: Input/output error; OUTY and later reports kept");
}

}  // namespace
