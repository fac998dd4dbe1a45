// The rules on links and on the lock file hold alike for root's nightly run
// and for a run of the mailbox account itself, in the mailbox that account
// owns: links of root and of the running user are followed, a third user's
// are not; a lock file of root or of the directory's owner is used, anything
// else is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "expected_reports.h"
#include "long_run.h"
#include "mailbox.h"

namespace {

// The mailbox account, and a third user who may write to its directories.
constexpr uid_t account = unprivileged_user;
constexpr uid_t third_user = unprivileged_user - 1;

// Who runs tabrik.
struct runner {
    const char* name;
    bool is_account;
    uid_t uid() const { return is_account ? account : 0; }
};
const runner runners[] = {{"root", false}, {"the mailbox account", true}};

// Gives the mailbox, every file and link in it, to the account, and lets the
// third user write its directories, as a group of the mailbox would.
void give_mailbox(const mailbox& box)
{
    ASSERT_EQ(lchown(box.root.path.c_str(), account, unprivileged_group), 0);
    for (const auto& entry : fs::recursive_directory_iterator(box.root.path)) {
        ASSERT_EQ(lchown(entry.path().c_str(), account, unprivileged_group), 0) << entry.path();
        if (entry.is_directory() && !entry.is_symlink())
            fs::permissions(entry.path(), fs::perms::all);
    }
    fs::permissions(box.root.path, fs::perms::all);
}

TEST(OrdinaryUser, LinksOfRootAndOfTheRunningUserAreFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as the mailbox account and make links of others";
    // Who owns a link of a case: root, whoever runs tabrik, or a third user.
    enum class owner { root, running_user, third };
    struct link_case {
        const char* what;
        // Plants the links, their owners given by `of`.
        std::function<void(const mailbox&, const std::function<uid_t(owner)>& of)> plant;
        int status;
        std::vector<std::string> written;
        std::string output = "";
    };
    const link_case cases[] = {
        {"day log root's link",
         [](const mailbox& b, const auto& of) { make_link("../archive.log", b.log(day_log), of(owner::root)); }, 6,
         all_kinds},
        {"day log the running user's link",
         [](const mailbox& b, const auto& of) { make_link("../archive.log", b.log(day_log), of(owner::running_user)); },
         6, all_kinds},
        {"day log a third user's link",
         [](const mailbox& b, const auto& of) { make_link("../archive.log", b.log(day_log), of(owner::third)); }, 1,
         year_and_month},
        {"day log in another letter case root's link",
         [](const mailbox& b, const auto& of) { make_link("../archive.log", b.log("in1261218.asc"), of(owner::root)); },
         6, all_kinds},
        {"day log in another letter case a third user's link",
         [](const mailbox& b, const auto& of) {
             make_link("../archive.log", b.log("in1261218.asc"), of(owner::third));
         },
         1, year_and_month},
        {"day log the running user's link to root's link",
         [](const mailbox& b, const auto& of) {
             make_link("../archive.log", b.log("hop"), of(owner::root));
             make_link("hop", b.log(day_log), of(owner::running_user));
         },
         6, all_kinds},
        {"day log root's link to a third user's link",
         [](const mailbox& b, const auto& of) {
             make_link("../archive.log", b.log("hop"), of(owner::third));
             make_link("hop", b.log(day_log), of(owner::root));
         },
         1, year_and_month},
        {"rufzahl.cfg root's link",
         [](const mailbox& b, const auto& of) {
             fs::rename(b.root / "rufzahl.cfg", b.root / "box.cfg");
             make_link("box.cfg", b.root / "rufzahl.cfg", of(owner::root));
             make_link("../archive.log", b.log(day_log), of(owner::root));
         },
         6, all_kinds},
        {"rufzahl.cfg a third user's link",
         [](const mailbox& b, const auto& of) {
             fs::rename(b.root / "rufzahl.cfg", b.root / "box.cfg");
             make_link("box.cfg", b.root / "rufzahl.cfg", of(owner::third));
         },
         1, {}, missing_configuration_text},
    };
    for (const runner& who : runners) {
        const auto of = [&who](owner o) {
            return o == owner::root ? uid_t{0} : o == owner::running_user ? who.uid() : who.is_account ? third_user : account;
        };
        for (const link_case& c : cases) {
            const std::string what = std::string(c.what) + ", run by " + who.name;
            mailbox box;
            put_all_logs(box, records({call_fields{}, call_fields{}}));
            fs::remove(box.log(day_log));
            // One outgoing call, so that the day reports show which log was read.
            put_file(box.root / "archive.log", records({call_fields{}}));
            put_old_reports(box);
            ASSERT_NO_FATAL_FAILURE(give_mailbox(box)) << what;
            c.plant(box, of);
            auto before = box.files();
            program_setup setup(december_18_2026);
            setup.unprivileged = who.is_account;
            program_result r = box.run(setup);
            EXPECT_EQ(r.status, c.status) << what;
            EXPECT_EQ(r.output, c.output) << what;
            if (c.written.empty()) {
                EXPECT_EQ(box.files(), before) << what;
            }
            for (const char* name : report_names) {
                bool written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
                EXPECT_EQ(has_new_report(box, name), written) << what << ": " << name;
                EXPECT_EQ(has_old_report(box, name), !written) << what << ": " << name;
            }
            if (c.status == 6) {
                const std::string day = file_bytes(box.report("OUTD.ASC"));
                EXPECT_NE(day.find("Gesamtzahl Anrufe: 1 "), std::string::npos) << what << ": not the linked log";
            }
            EXPECT_EQ(temporary_files(box), std::vector<std::string>{}) << what;
        }
    }
}

// A run of the mailbox account reads only what the account may read: a call
// log of several names is read when it is the log directory owner's, the
// account's own, and refused when it is a third user's file linked there.
TEST(OrdinaryUser, TheAccountsRunReadsOnlyHardLinksOfTheDirectorysOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as the mailbox account and make files of others";
    struct link_case {
        const char* what;
        uid_t owner;  // of the file linked at the day log's name
        int status;
        std::vector<std::string> written;
    };
    const link_case cases[] = {
        {"the account's own file", account, 6, all_kinds},
        {"a third user's file that everyone may read", third_user, 1, year_and_month},
    };
    for (const link_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({call_fields{}, call_fields{}}));
        fs::remove(box.log(day_log));
        put_file(box.root / "archive.log", records({call_fields{}}));
        put_old_reports(box);
        ASSERT_NO_FATAL_FAILURE(give_mailbox(box)) << c.what;
        ASSERT_EQ(chown((box.root / "archive.log").c_str(), c.owner, c.owner), 0) << c.what;
        fs::create_hard_link(box.root / "archive.log", box.log(day_log));
        program_setup setup(december_18_2026);
        setup.unprivileged = true;
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, c.status) << c.what;
        for (const char* name : report_names) {
            bool written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            EXPECT_EQ(has_new_report(box, name), written) << c.what << ": " << name;
        }
        EXPECT_EQ(temporary_files(box), std::vector<std::string>{}) << c.what;
    }
}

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
            ASSERT_NO_FATAL_FAILURE(give_mailbox(box)) << what;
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
    ASSERT_NO_FATAL_FAILURE(give_mailbox(box));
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
