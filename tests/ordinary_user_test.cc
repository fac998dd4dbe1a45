// The rules on the lock file hold alike for root's nightly run and for a run
// of the mailbox account itself, in the mailbox that account owns: a lock
// file of root or of the directory's owner is used, anything else is
// refused, and the two runs wait for each other.  (The rules on links, for
// both runs alike, stand in one table in tests/tabrik_lookup_test.cc.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "long_run.h"
#include "mailbox.h"

namespace {

// The mailbox account.
constexpr uid_t account = unprivileged_user;

// Who runs tabrik.
struct runner {
    const char* name;
    bool is_account;
};
const runner runners[] = {{"root", false}, {"the mailbox account", true}};

TEST(OrdinaryUser, TheLockFileOfRootOrTheOwnerIsUsedAndNothingElse)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as the mailbox account and plant files of others";
    struct lock_case {
        const char* what;
        void (*plant)(const std::string& name);  // at the lock file's name; nullptr: nothing
        bool used;
    };
    const lock_case cases[] = {
        {"none yet", nullptr, true},
        {"the account's file",
         [](const std::string& n) {
             put_file(n, "");
             ASSERT_EQ(chown(n.c_str(), account, unprivileged_group), 0);
             fs::permissions(n, fs::perms::owner_read | fs::perms::owner_write);
         },
         true},
        // Left by root's own earlier run.
        {"root's file",
         [](const std::string& n) {
             put_file(n, "");
             fs::permissions(n, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
         },
         true},
        {"a third user's file",
         [](const std::string& n) {
             put_file(n, "");
             ASSERT_EQ(chown(n.c_str(), third_user, third_user), 0);
             fs::permissions(n, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
         },
         false},
        {"the account's link to its own file",
         [](const std::string& n) {
             const std::string target = fs::path(n).parent_path() / "other.lock";
             put_file(target, "");
             ASSERT_EQ(chown(target.c_str(), account, unprivileged_group), 0);
             make_link("other.lock", n, account);
         },
         false},
        {"a FIFO", [](const std::string& n) {
             ASSERT_EQ(mkfifo(n.c_str(), 0666), 0);
             ASSERT_EQ(chown(n.c_str(), account, unprivileged_group), 0);
         },
         false},
        {"a directory", [](const std::string& n) {
             fs::create_directory(n);
             ASSERT_EQ(chown(n.c_str(), account, unprivileged_group), 0);
         },
         false},
    };
    for (const runner& who : runners) {
        for (const lock_case& c : cases) {
            const std::string what = std::string(c.what) + ", run by " + who.name;
            mailbox box;
            put_all_logs(box, records({call_fields{}}));
            put_old_reports(box);
            ASSERT_NO_FATAL_FAILURE(share_mailbox(box)) << what;
            const std::string name = box.report("tabrik.lock");
            if (c.plant)
                c.plant(name);
            auto before = box.files();
            program_setup setup(december_18_2026);
            setup.unprivileged = who.is_account;
            program_result r = box.run(setup);
            EXPECT_EQ(r.status, c.used ? 6 : 1) << what;
            EXPECT_EQ(r.output, "") << what;
            if (c.used) {
                for (const char* report : report_names)
                    EXPECT_TRUE(has_new_report(box, report)) << what << ": " << report;
                struct stat lock {};
                ASSERT_EQ(lstat(name.c_str(), &lock), 0) << what;
                EXPECT_TRUE(S_ISREG(lock.st_mode)) << what;
            } else {
                EXPECT_EQ(box.files(), before) << what << ": nothing touched";
            }
        }
    }
}

// The account's run waits for a run of root's, whose lock it sees on the same file.
TEST(OrdinaryUser, TheAccountsRunWaitsForTheLockOfRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as the mailbox account";
    mailbox box;
    put_all_logs(box, records({call_fields{}}));
    put_old_reports(box);
    ASSERT_NO_FATAL_FAILURE(share_mailbox(box));
    ASSERT_EQ(box.run().status, 6);  // root's run leaves the lock file, the account's
    put_old_reports(box);
    int held = open(box.report("tabrik.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    program_setup setup(december_18_2026);
    setup.unprivileged = true;
    pid_t run = start_program(TABRIK_PROGRAM, box.root.path, setup);
    ASSERT_GT(run, 0);
    EXPECT_TRUE(wait_until_blocked(run)) << "the account's run went on while root's held the lock";
    for (const char* report : report_names)
        EXPECT_TRUE(has_old_report(box, report)) << report;
    close(held);
    EXPECT_EQ(wait_program(run), 6);
    for (const char* report : report_names)
        EXPECT_TRUE(has_new_report(box, report)) << report;
}

}  // namespace
