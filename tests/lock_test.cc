// No one else can stall or mislead a run: the lock file, the report directory
// held by its descriptor, the check of each installed report, and signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fault_preload.h"
#include "long_run.h"
#include "mailbox.h"

namespace {

bool is_root()
{
    return geteuid() == 0;
}

// A process of another user that opens `path` and holds a lock on it until
// it is ended; `locked` says whether it could.
struct lock_holder {
    pid_t pid = -1;
    bool locked = false;

    lock_holder(const std::string& path, uid_t user, int operation)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            char answer = 'n';
            if (setgid(user) == 0 && setuid(user) == 0) {
                int fd = open(path.c_str(), O_RDONLY);
                if (fd >= 0 && flock(fd, operation | LOCK_NB) == 0)
                    answer = 'y';
            }
            (void)write(ready[1], &answer, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char answer = 'n';
        (void)read(ready[0], &answer, 1);
        close(ready[0]);
        locked = answer == 'y';
    }
    ~lock_holder()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            (void)wait_program(pid);
        }
    }
};

// A mailbox that other users can reach, with small logs and old reports.
struct open_mailbox : mailbox {
    open_mailbox()
    {
        fs::permissions(root.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
        put_all_logs(*this, records({call_fields{}}));
        put_old_reports(*this);
    }
};

// The final reports of an undisturbed run with `log` as each of the three call logs.
void reports_of_a_run_alone(const std::string& log, std::map<std::string, std::string>& reports)
{
    mailbox alone;
    put_all_logs(alone, log);
    ASSERT_EQ(alone.run().status, 6);
    reports = final_reports(alone);
}

TEST(Lock, NoReaderCanHoldARunUp)
{
    if (!is_root())
        GTEST_SKIP() << "needs root, to lock as another user";
    struct reader_case {
        const char* what;
        const char* locked;  // below the mailbox
    };
    const reader_case cases[] = {
        {"a reader's shared lock on the report directory", "reports"},
        {"a reader's shared lock on the lock file", "reports/tabrik.lock"},
        {"a reader's exclusive lock on the lock file", "reports/tabrik.lock"},
    };
    for (const reader_case& c : cases) {
        open_mailbox box;
        ASSERT_EQ(box.run().status, 6) << c.what;  // leaves the lock file
        put_old_reports(box);
        lock_holder reader(box.root / c.locked, unprivileged_user, LOCK_SH);
        EXPECT_EQ(std::string(c.locked) == "reports", reader.locked) << c.what << ": only the directory is open to readers";
        EXPECT_EQ(box.run().status, 6) << c.what;
        for (const char* name : report_names)
            EXPECT_TRUE(has_new_report(box, name)) << c.what << ": " << name;
    }
}

TEST(Lock, ALockFileOpenToExactlyThoseWhoMayWriteTheReports)
{
    if (!is_root())
        GTEST_SKIP() << "needs root, to give the reports to another user";
    struct mode_case {
        fs::perms directory;
        fs::perms lock_file;
    };
    const fs::perms rwx = fs::perms::owner_all, rx_g = fs::perms::group_read | fs::perms::group_exec,
                    rx_o = fs::perms::others_read | fs::perms::others_exec;
    const mode_case cases[] = {
        {rwx | rx_g | rx_o, fs::perms::owner_read | fs::perms::owner_write},
        {rwx | fs::perms::group_all | rx_o,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write},
        {fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write},
    };
    for (const mode_case& c : cases) {
        open_mailbox box;
        ASSERT_EQ(chown(box.report("").c_str(), unprivileged_user, unprivileged_group), 0);
        fs::permissions(box.report(""), c.directory);
        ASSERT_EQ(box.run().status, 6);
        struct stat lock;
        ASSERT_EQ(lstat(box.report("tabrik.lock").c_str(), &lock), 0);
        EXPECT_TRUE(S_ISREG(lock.st_mode));
        EXPECT_EQ(lock.st_uid, unprivileged_user) << "root gives it to the directory's owner";
        EXPECT_EQ(static_cast<fs::perms>(lock.st_mode & 0777), c.lock_file) << static_cast<int>(c.directory);

        // The mailbox account's own run may use it, and the account's file is root's to use too.
        program_setup hourly(december_18_2026, {"-j", "-m"});
        hourly.unprivileged = true;
        EXPECT_EQ(box.run(hourly).status, 6);
        EXPECT_EQ(box.run().status, 6);
    }
}

// Sets the ACL entries `entries` (setfacl's words) of `path`.
void set_acl(const std::string& entries, const std::string& path)
{
    std::string command = "setfacl -m '" + entries + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Where the report directory has an ACL, its group bits are the ACL's mask,
// not what its group may do: who may write it, and so open its lock file, is
// read from the ACL, and a new lock file takes nothing of a default ACL.
TEST(Lock, ALockFileOfADirectoryWithAnACLIsOpenOnlyToItsWriters)
{
    if (!is_root())
        GTEST_SKIP() << "needs root, to lock as other users";
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs setfacl (Debian package acl)";
    // A reader in the directory's group, and a user the ACL lets write.
    const uid_t reader = unprivileged_user;
    const uid_t writer = 1;
    struct acl_case {
        const char* what;
        std::function<void(const mailbox&)> set_up;  // the report directory, before the first run
        bool writer_may_lock;
    };
    const acl_case cases[] = {
        {"the reader's group may only read, a named user may write",
         [&](const mailbox& b) {
             ASSERT_EQ(chown(b.report("").c_str(), 0, unprivileged_group), 0);
             ASSERT_EQ(chmod(b.report("").c_str(), 0750), 0);
             set_acl("u:" + std::to_string(writer) + ":rwx", b.report(""));
         },
         true},
        {"the group may write, a default entry lets the reader read new files",
         [&](const mailbox& b) {
             ASSERT_EQ(chmod(b.report("").c_str(), 0775), 0);
             set_acl("d:u:" + std::to_string(reader) + ":r", b.report(""));
         },
         false},
    };
    for (const acl_case& c : cases) {
        SCOPED_TRACE(c.what);
        open_mailbox box;
        c.set_up(box);
        ASSERT_EQ(box.run().status, 6);  // makes the lock file
        {
            lock_holder held(box.report("tabrik.lock"), reader, LOCK_SH);
            EXPECT_FALSE(held.locked) << "a reader opened the lock file";
        }
        {
            lock_holder named(box.report("tabrik.lock"), writer, LOCK_SH);
            EXPECT_EQ(named.locked, c.writer_may_lock);
        }
        put_old_reports(box);
        EXPECT_EQ(box.run().status, 6) << "the lock file it made is refused";
        for (const char* name : report_names)
            EXPECT_TRUE(has_new_report(box, name)) << name;
    }
}

TEST(Lock, RootAndTheMailboxAccountTakeTurns)
{
    if (!is_root())
        GTEST_SKIP() << "needs root, to run as the mailbox account";
    const std::string log = long_log();
    std::map<std::string, std::string> complete;
    ASSERT_NO_FATAL_FAILURE(reports_of_a_run_alone(log, complete));

    temporary_directory scratch;
    open_mailbox box;
    put_all_logs(box, log);
    ASSERT_EQ(chown(box.report("").c_str(), unprivileged_user, unprivileged_group), 0);
    // Root's run holds the lock, paused after its first kind, until the account's run waits for it.
    const std::string pause = scratch / "pause";
    ASSERT_EQ(mkfifo(pause.c_str(), 0600), 0);
    program_setup nightly_setup(december_18_2026);
    add_fault_preload(nightly_setup, {"sync", "report-directory", 1, 1, "pause", 0, 0, pause}, scratch / "calls");
    pid_t nightly = start_program(TABRIK_PROGRAM, box.root.path, nightly_setup);
    ASSERT_GT(nightly, 0);
    int paused = wait_for_pause(pause, nightly);
    ASSERT_GE(paused, 0) << "root's run ended before its first kind was installed";
    program_setup hourly_setup(december_18_2026, {"-j", "-m"});
    hourly_setup.unprivileged = true;
    pid_t hourly = start_program(TABRIK_PROGRAM, box.root.path, hourly_setup);
    EXPECT_TRUE(wait_until_blocked(hourly, nightly)) << "the account's run waits for root's";
    close(paused);
    EXPECT_EQ(wait_program(nightly), 6);
    EXPECT_EQ(wait_program(hourly), 6);
    EXPECT_EQ(final_reports(box), complete);
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
}

TEST(Lock, ARunGivesUpOnAStoppedRunAfterTheBound)
{
    // The bound the programs were built with; the test presets shorten it.
    constexpr unsigned bound = TABRIK_LOCK_WAIT_SECONDS;
    if (bound > 60)
        GTEST_SKIP() << "the lock bound of this build is " << bound
                     << " s; a build configured with -DTABRIK_LOCK_WAIT_SECONDS=15, as the test presets are, runs it";
    const std::string log = long_log();
    mailbox box;
    put_all_logs(box, log);
    put_old_reports(box);
    program_setup setup(december_18_2026);
    setup.time_limit = bound + 60;
    pid_t stopped = start_program(TABRIK_PROGRAM, box.root.path, setup);
    ASSERT_GT(stopped, 0);
    int status = -1;
    ASSERT_TRUE(wait_for_size(box.report("OUTY.$$1"), 1 << 20, stopped, status));
    kill(stopped, SIGSTOP);
    // A run that waited for ever would be killed at its time limit.
    EXPECT_EQ(box.run(setup).status, 1);
    for (const char* name : report_names)
        EXPECT_TRUE(has_old_report(box, name)) << name;
    kill(stopped, SIGCONT);
    EXPECT_EQ(wait_program(stopped), 6);
    for (const char* name : report_names)
        EXPECT_TRUE(has_new_report(box, name)) << name;
}

TEST(Lock, WhatIsPlantedAtTheLockFileIsRefused)
{
    struct planted_case {
        const char* what;
        void (*plant)(const mailbox& box);
        bool needs_root;
        bool needs_acl = false;
    };
    const planted_case cases[] = {
        {"a symlink to another file",
         [](const mailbox& b) { fs::create_symlink(b.root / "victim", b.report("tabrik.lock")); }, false},
        {"a symlink to nowhere",
         [](const mailbox& b) { fs::create_symlink(b.root / "nowhere", b.report("tabrik.lock")); }, false},
        {"a FIFO", [](const mailbox& b) { ASSERT_EQ(mkfifo(b.report("tabrik.lock").c_str(), 0666), 0); }, false},
        {"a directory", [](const mailbox& b) { fs::create_directory(b.report("tabrik.lock")); }, false},
        {"another user's file",
         [](const mailbox& b) {
             put_file(b.report("tabrik.lock"), "");
             fs::permissions(b.report("tabrik.lock"), fs::perms::all);
             ASSERT_EQ(chown(b.report("tabrik.lock").c_str(), unprivileged_user, unprivileged_group), 0);
         },
         true},
        // The directory's owner renamed a report others may read to the lock
        // file's name: a reader could have opened it and hold the lock.
        {"a file others may read",
         [](const mailbox& b) {
             put_file(b.report("tabrik.lock"), "");
             fs::permissions(b.report("tabrik.lock"), fs::perms::owner_read | fs::perms::owner_write |
                                                          fs::perms::group_read | fs::perms::others_read);
         },
         false},
        {"a file the group may write, in a directory it may not",
         [](const mailbox& b) {
             put_file(b.report("tabrik.lock"), "");
             fs::permissions(b.report("tabrik.lock"), fs::perms::owner_read | fs::perms::owner_write |
                                                          fs::perms::group_read | fs::perms::group_write);
         },
         false},
        // The mode shows what the mask lets through, not to whom.
        {"a file of the right mode whose ACL lets a user who may not write the directory open it",
         [](const mailbox& b) {
             ASSERT_EQ(chmod(b.report("").c_str(), 0775), 0);
             put_file(b.report("tabrik.lock"), "");
             ASSERT_EQ(chmod(b.report("tabrik.lock").c_str(), 0660), 0);
             set_acl("u:" + std::to_string(unprivileged_user) + ":rw", b.report("tabrik.lock"));
         },
         false, true},
        {"a hard link to a file of the right mode",
         [](const mailbox& b) {
             fs::permissions(b.root / "victim", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_hard_link(b.root / "victim", b.report("tabrik.lock"));
         },
         false},
    };
    const bool has_setfacl = std::system("command -v setfacl >/dev/null 2>&1") == 0;
    for (const planted_case& c : cases) {
        if ((c.needs_root && !is_root()) || (c.needs_acl && !has_setfacl))
            continue;
        mailbox box;
        put_all_logs(box, records({call_fields{}}));
        put_old_reports(box);
        put_file(box.root / "victim", "victim");
        c.plant(box);
        auto before = box.files();
        EXPECT_EQ(box.run().status, 1) << c.what;
        EXPECT_EQ(box.files(), before) << c.what << ": nothing touched";
    }

    // A lock file of one name is the run's to use only within the mode the
    // rule gives (here, in a directory only its owner may write, 0600): not
    // a bit beyond it, of any kind.
    struct mode_case {
        mode_t mode;
        int status;
    };
    const mode_case modes[] = {
        {0600, 6}, {0400, 6}, {0200, 6}, {0000, 6},  // the last three only root may open
        {04600, 1}, {02600, 1}, {01600, 1}, {0700, 1}, {0610, 1}, {0640, 1},
        {0620, 1}, {0601, 1}, {0604, 1}, {0602, 1}, {0666, 1},
    };
    for (const mode_case& c : modes) {
        if ((c.mode & 0600) != 0600 && !is_root())
            continue;
        mailbox box;
        put_all_logs(box, records({call_fields{}}));
        put_old_reports(box);
        put_file(box.report("tabrik.lock"), "");
        ASSERT_EQ(chmod(box.report("tabrik.lock").c_str(), c.mode), 0);
        auto before = box.files();
        EXPECT_EQ(box.run().status, c.status) << std::oct << c.mode;
        if (c.status != 6) {
            EXPECT_EQ(box.files(), before) << std::oct << c.mode << ": nothing touched";
        }
    }
}

TEST(Lock, ALockFileReplacedWhileARunWaitsIsLockedAnew)
{
    mailbox box;
    put_all_logs(box, records({call_fields{}}));
    ASSERT_EQ(box.run().status, 6);
    const std::string name = box.report("tabrik.lock");
    int first = open(name.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_EQ(flock(first, LOCK_EX), 0);
    pid_t run = start_program(TABRIK_PROGRAM, box.root.path, program_setup(december_18_2026));
    ASSERT_TRUE(wait_until_blocked(run));

    // Someone who may write the directory puts a new lock file in its place,
    // which another run holds; the waiting run must wait for that one too.
    put_file(box.root / "new.lock", "");
    fs::permissions(box.root / "new.lock", fs::perms::owner_read | fs::perms::owner_write);
    int second = open((box.root / "new.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(second, 0);
    ASSERT_EQ(flock(second, LOCK_EX), 0);
    fs::rename(box.root / "new.lock", name);
    close(first);
    EXPECT_TRUE(wait_until_blocked(run)) << "the run went on with the lock of a file no longer named";
    close(second);
    EXPECT_EQ(wait_program(run), 6);
}

TEST(Lock, AReportDirectorySwappedUnderItsPathGetsWholeReports)
{
    // rufzahl.cfg names box/reports, which the mailbox account flips between
    // two directories while runs go on: each run must write into the one it opened.
    const std::string log = long_log().substr(0, 2000 * 189);
    std::map<std::string, std::string> complete;
    ASSERT_NO_FATAL_FAILURE(reports_of_a_run_alone(log, complete));

    mailbox box("Beispielbox\nbox/reports\nlogs\n");
    put_all_logs(box, log);
    fs::create_directories(box.root / "box/a");
    fs::create_directories(box.root / "box/b");
    fs::create_directory_symlink("a", box.root / "box/reports");
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        for (int i = 0; !done; ++i) {
            fs::create_directory_symlink(i % 2 ? "a" : "b", box.root / "box/next");
            fs::rename(box.root / "box/next", box.root / "box/reports");
        }
    });
    for (int round = 0; round < 20; ++round) {
        pid_t one = start_program(TABRIK_PROGRAM, box.root.path, program_setup(december_18_2026));
        pid_t two = start_program(TABRIK_PROGRAM, box.root.path, program_setup(december_18_2026));
        int statuses[] = {wait_program(one), wait_program(two)};
        // The links are the test's own, which a run follows; it opens box/reports
        // once and works through that descriptor, so no flip can fail it: every
        // run completes, in one directory or the other.
        for (int status : statuses)
            EXPECT_EQ(status, 6) << round;
        // A later round would hide what this one left, so each is checked at once.
        for (const char* directory : {"box/a/", "box/b/"}) {
            for (const auto& [file, bytes] : complete) {
                std::string path = box.root / (directory + file);
                if (fs::exists(path)) {
                    EXPECT_TRUE(file_bytes(path) == bytes) << round << ": " << directory << file << " is cut or mixed";
                }
            }
        }
    }
    done = true;
    flipper.join();
}

TEST(Lock, AReplacedReportIsNoSuccess)
{
    struct swap_case {
        const char* act;
    };
    // A link to a hard link of the run's own report is no report in place either.
    const swap_case cases[] = {{"symlink"}, {"fifo"}, {"file"}, {"linked-symlink"}};
    for (const swap_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({call_fields{}}));
        put_old_reports(box);
        program_setup setup(december_18_2026, {}, {"TABRIK_RENAME_HOOK=OUTD.$$1", std::string("TABRIK_RENAME_ACT=") + c.act});
        setup.preloads.push_back(RENAME_HOOK_PRELOAD);
        EXPECT_EQ(box.run(setup).status, 1) << c.act;
        for (const char* name : {"OUTY", "OUTM"})
            EXPECT_TRUE(has_new_report(box, name)) << c.act << ": " << name;
        for (const char* name : {"INY", "INM", "IND"})
            EXPECT_TRUE(has_old_report(box, name)) << c.act << ": " << name;
    }
}

TEST(Lock, ASignalBetweenTheRenamesLeavesBothOrNeither)
{
    mailbox box;
    put_all_logs(box, records({call_fields{}}));
    put_old_reports(box);
    program_setup setup(december_18_2026, {}, {"TABRIK_RENAME_HOOK=OUTD.$$1", "TABRIK_RENAME_ACT=signal"});
    setup.preloads.push_back(RENAME_HOOK_PRELOAD);
    EXPECT_EQ(box.run(setup).status, 1);
    EXPECT_TRUE(has_new_report(box, "OUTD") || has_old_report(box, "OUTD"));
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
    for (const char* name : {"INY", "INM", "IND"})
        EXPECT_TRUE(has_old_report(box, name)) << name;
}

TEST(Lock, AHangupIgnoredByTheCallerStaysIgnored)
{
    const std::string log = long_log();
    std::map<std::string, std::string> complete;
    ASSERT_NO_FATAL_FAILURE(reports_of_a_run_alone(log, complete));

    temporary_directory scratch;
    mailbox box;
    put_all_logs(box, log);
    // The hangup comes while the run is paused after its first kind, later kinds to come.
    const std::string pause = scratch / "pause";
    ASSERT_EQ(mkfifo(pause.c_str(), 0600), 0);
    program_setup setup(december_18_2026);
    setup.hangup_ignored = true;
    add_fault_preload(setup, {"sync", "report-directory", 1, 1, "pause", 0, 0, pause}, scratch / "calls");
    pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, setup);
    int paused = wait_for_pause(pause, pid);
    ASSERT_GE(paused, 0) << "the run ended before its first kind was installed";
    kill(pid, SIGHUP);
    close(paused);
    EXPECT_EQ(wait_program(pid), 6);
    EXPECT_EQ(final_reports(box), complete);
}

}  // namespace
