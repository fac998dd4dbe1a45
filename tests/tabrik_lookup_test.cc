// tabrik end to end: which call logs and which rufzahl.cfg a run reads: links,
// the links and hard links of other users, a link swapped after its check,
// and the directories on the way to the log and report directories.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "expected_reports.h"
#include "mailbox.h"
#include "temporary_directory.h"

namespace {

// A link that the user who runs tabrik made to a log kept elsewhere.
TEST(Tabrik, CallLogThatIsASymlinkToARegularFile)
{
    // The two spellings get a mailbox apiece, so the second pass cannot find the first pass's
    // link.
    for (const char* name : {"IN1261218.ASC", "in1261218.asc"}) {
        mailbox box;
        fs::create_directory(box.root / "elsewhere");
        // One outgoing call and no incoming one, so a log that was read gives OUTD a count of 1
        // and IND a count of 0.
        put_file(box.root / "elsewhere/calls", records({outgoing_call()}));
        // A relative target is resolved from the directory that holds the link, not from the
        // current one, hence the step up to the mailbox root.
        fs::create_symlink("../elsewhere/calls", box.log(name));
        program_result r = box.run();
        EXPECT_EQ(r.status, 6) << name;
        EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
                  plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"))
            << name;
        EXPECT_EQ(file_bytes(box.report("IND.ASC")),
                  plain_report("       Eingehende Anrufe bei der Beispielbox am 18.12.26", "", "0"))
            << name;
    }
}

// True when a file in the report directory holds `text`.
bool reports_hold(const mailbox& box, const std::string& text)
{
    // Searches the bytes of whatever lies below reports, so a text left in a temporary file or in
    // the coloured form is found as well.
    for (const auto& [name, bytes] : files_below(box.root / "reports"))
        if (bytes.find(text) != std::string::npos)
            return true;
    return false;
}

// Root's secrets, which no report may show: a call log and a configuration
// whose system name would stand in every title.
struct root_secrets {
    // Must stay declared before log and configuration: members are initialised in order of
    // declaration, and both paths are built from it.
    temporary_directory vault;
    std::string log = vault / "secret.key";
    std::string configuration = vault / "secret.cfg";

    root_secrets()
    {
        // A call in either direction, so that a leaked log would show in the outgoing reports as
        // well as in the incoming ones.
        call_fields out = outgoing_call(), in = incoming_call();
        // Geheimnis here and Geheimbox in the configuration share the letters "Geheim", which lets
        // the tests look for both leaks with one search.
        out.system = in.system = "Geheimnis";
        put_file(log, records({out, in}));
        put_file(configuration, "Geheimbox\nreports\nlogs\n");
        // Replaces the mode with 0600. The tests that use this struct skip unless run by root, so
        // the files are root's and the account could not open them itself.
        fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(configuration, fs::perms::owner_read | fs::perms::owner_write);
    }
};

// Two outgoing calls are the mark of archive.log. The logs from put_all_logs hold one outgoing
// call here, so a count of 2 proves that the planted day log was the one read.
const std::string two_nachbarbox_days =
    plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows + nachbarbox_rows, "2");

// Runs `box` as `setup` says and checks a row of the tables of what a run
// reads: its status and output, no secret in any report, the kinds `written`
// and nothing else changed (or nothing at all), the day report of the two
// Nachbarbox calls after a complete run, and no temporary file left.
void expect_guarded_run(const mailbox& box, const program_setup& setup, int status, const std::string& output,
                        const std::vector<std::string>& written, const std::string& what)
{
    auto before = box.files();
    program_result r = box.run(setup);
    EXPECT_EQ(r.status, status) << what;
    EXPECT_EQ(r.output, output) << what;
    EXPECT_FALSE(reports_hold(box, "Geheim")) << what;
    if (written.empty())
        EXPECT_EQ(box.files(), before) << what;
    else
        expect_written(box, written, what);
    if (status == 6) {
        EXPECT_EQ(file_bytes(box.report("OUTD.ASC")), two_nachbarbox_days) << what;
    }
    EXPECT_TRUE(temporary_files(box).empty()) << what;
}

// Gives every file of the mailbox, its links too, to `owner`.
void give_mailbox(const mailbox& box, uid_t owner)
{
    // The iterator below yields what is inside the root but not the root itself. It does not
    // descend into linked directories either, so nothing outside the mailbox changes hands.
    ASSERT_EQ(lchown(box.root.path.c_str(), owner, owner), 0);
    for (const auto& entry : fs::recursive_directory_iterator(box.root.path))
        ASSERT_EQ(lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
}

// Who runs tabrik in a row of the table of links: root, the mailbox account,
// or each of them in turn.
enum class run_by { root, account, each };

// Whose the mailbox is before a row plants its links: root's, the account's,
// or the account's with directories that a third user may write too.
enum class box_owner { root, account, account_shared };

// Who owns a link of a row, seen from whoever runs tabrik: root, that user,
// or a third user (the account, in a run of root's).
enum class link_owner { root, running_user, third };

// One rule for what others may have planted, in root's nightly run and in
// the mailbox account's own: a symbolic link is followed when root or the
// running user made it; a file of several names (a hard link needs no right
// to the file linked) is read only when it is the log directory owner's.
TEST(Tabrik, LinksOfRootOrTheRunningUserAndFilesOfTheDirectorysOwnerAreRead)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make links and files as another user and to run as the mailbox account";
    root_secrets secrets;
    const uid_t account = unprivileged_user;
    using owners = std::function<uid_t(link_owner)>;
    struct link_case {
        const char* what;
        run_by runs;
        box_owner box;
        std::function<void(const mailbox&, const owners& of)> plant;
        int status;
        std::string output;
        std::vector<std::string> written;
    };
    auto own_day_log = [&](const mailbox& b, const owners&) {
        put_file(b.root / "archive.log", records({outgoing_call(), outgoing_call()}));
        ASSERT_EQ(chown((b.root / "archive.log").c_str(), account, account), 0);
        fs::create_hard_link(b.root / "archive.log", b.log(day_log));
    };
    // The day log a second name of archive.log, given to `owner` first.
    auto second_name_of = [&](const mailbox& b, uid_t owner) {
        ASSERT_EQ(chown((b.root / "archive.log").c_str(), owner, owner), 0);
        fs::create_hard_link(b.root / "archive.log", b.log(day_log));
    };
    const link_case cases[] = {
        // Links in root's mailbox, the account's links in it to root's secrets.
        {"day log the account's link to root's secret", run_by::root, box_owner::root,
         [&](const mailbox& b, const owners&) { make_link(secrets.log, b.log(day_log), account); }, 1, "",
         year_and_month},
        {"day log in another letter case the account's link", run_by::root, box_owner::root,
         [&](const mailbox& b, const owners&) { make_link(secrets.log, b.log("in1261218.asc"), account); }, 1, "",
         year_and_month},
        {"day log the account's link to nothing", run_by::root, box_owner::root,
         [&](const mailbox& b, const owners&) { make_link("nowhere", b.log(day_log), account); }, 1, "",
         year_and_month},
        {"day log in another letter case the account's link to nothing", run_by::root, box_owner::root,
         [&](const mailbox& b, const owners&) { make_link("nowhere", b.log("in1261218.asc"), account); }, 1, "",
         year_and_month},
        {"day log root's link to the account's link to root's secret", run_by::root, box_owner::root,
         [&](const mailbox& b, const owners&) {
             make_link(secrets.log, b.log("hop"), account);
             make_link("hop", b.log(day_log), 0);
         },
         1, "", year_and_month},
        {"rufzahl.cfg the account's link to root's secret", run_by::root, box_owner::root,
         [&](const mailbox& b, const owners&) {
             fs::remove(b.root / "rufzahl.cfg");
             make_link(secrets.configuration, b.root / "rufzahl.cfg", account);
         },
         1, missing_configuration, {}},
        {"RUFZAHL.CFG the account's link to root's secret", run_by::root, box_owner::root,
         [&](const mailbox& b, const owners&) {
             fs::remove(b.root / "rufzahl.cfg");
             make_link(secrets.configuration, b.root / "RUFZAHL.CFG", account);
         },
         1, missing_configuration, {}},
        {"day log root's own link", run_by::root, box_owner::root,
         [&](const mailbox& b, const owners&) { make_link(b.root / "archive.log", b.log(day_log), 0); }, 6, "",
         all_kinds},
        {"day log the account's link, in the account's own run", run_by::account, box_owner::root,
         [&](const mailbox& b, const owners&) {
             make_link("../archive.log", b.log(day_log), account);
             give_mailbox(b, account);
         },
         6, "", all_kinds},

        // Links in the account's mailbox, which a third user may write too.
        {"day log root's link", run_by::each, box_owner::account_shared,
         [](const mailbox& b, const owners& of) { make_link("../archive.log", b.log(day_log), of(link_owner::root)); },
         6, "", all_kinds},
        {"day log the running user's link", run_by::each, box_owner::account_shared,
         [](const mailbox& b, const owners& of) {
             make_link("../archive.log", b.log(day_log), of(link_owner::running_user));
         },
         6, "", all_kinds},
        {"day log a third user's link", run_by::each, box_owner::account_shared,
         [](const mailbox& b, const owners& of) { make_link("../archive.log", b.log(day_log), of(link_owner::third)); },
         1, "", year_and_month},
        {"day log in another letter case root's link", run_by::each, box_owner::account_shared,
         [](const mailbox& b, const owners& of) {
             make_link("../archive.log", b.log("in1261218.asc"), of(link_owner::root));
         },
         6, "", all_kinds},
        {"day log in another letter case a third user's link", run_by::each, box_owner::account_shared,
         [](const mailbox& b, const owners& of) {
             make_link("../archive.log", b.log("in1261218.asc"), of(link_owner::third));
         },
         1, "", year_and_month},
        {"day log the running user's link to root's link", run_by::each, box_owner::account_shared,
         [](const mailbox& b, const owners& of) {
             make_link("../archive.log", b.log("hop"), of(link_owner::root));
             make_link("hop", b.log(day_log), of(link_owner::running_user));
         },
         6, "", all_kinds},
        {"day log root's link to a third user's link", run_by::each, box_owner::account_shared,
         [](const mailbox& b, const owners& of) {
             make_link("../archive.log", b.log("hop"), of(link_owner::third));
             make_link("hop", b.log(day_log), of(link_owner::root));
         },
         1, "", year_and_month},
        {"rufzahl.cfg root's link", run_by::each, box_owner::account_shared,
         [](const mailbox& b, const owners& of) {
             fs::rename(b.root / "rufzahl.cfg", b.root / "box.cfg");
             make_link("box.cfg", b.root / "rufzahl.cfg", of(link_owner::root));
             make_link("../archive.log", b.log(day_log), of(link_owner::root));
         },
         6, "", all_kinds},
        {"rufzahl.cfg a third user's link", run_by::each, box_owner::account_shared,
         [](const mailbox& b, const owners& of) {
             fs::rename(b.root / "rufzahl.cfg", b.root / "box.cfg");
             make_link("box.cfg", b.root / "rufzahl.cfg", of(link_owner::third));
         },
         1, missing_configuration, {}},

        // Hard links, in the account's mailbox unless the row says otherwise.
        {"day log a hard link to root's secret", run_by::root, box_owner::account,
         [&](const mailbox& b, const owners&) { fs::create_hard_link(secrets.log, b.log(day_log)); }, 1, "",
         year_and_month},
        {"day log in another letter case a hard link to root's secret", run_by::root, box_owner::account,
         [&](const mailbox& b, const owners&) { fs::create_hard_link(secrets.log, b.log("in1261218.asc")); }, 1, "",
         year_and_month},
        {"rufzahl.cfg a hard link to root's secret", run_by::root, box_owner::account,
         [&](const mailbox& b, const owners&) {
             fs::remove(b.root / "rufzahl.cfg");
             fs::create_hard_link(secrets.configuration, b.root / "rufzahl.cfg");
         },
         1, missing_configuration, {}},
        {"day log the account's own file under a second name", run_by::root, box_owner::account, own_day_log, 6, "",
         all_kinds},
        {"day log root's file of one name in the account's directory", run_by::root, box_owner::account,
         [&](const mailbox& b, const owners&) {
             put_file(b.log(day_log), records({outgoing_call(), outgoing_call()}));
             ASSERT_EQ(chown(b.log(day_log).c_str(), 0, 0), 0);
         },
         6, "", all_kinds},
        {"day log root's file under a second name in root's own directory", run_by::root, box_owner::root,
         [&](const mailbox& b, const owners&) {
             put_file(b.root / "archive.log", records({outgoing_call(), outgoing_call()}));
             fs::create_hard_link(b.root / "archive.log", b.log(day_log));
         },
         6, "", all_kinds},
        {"day log a second name of the account's own file", run_by::account, box_owner::account_shared,
         [&](const mailbox& b, const owners&) { second_name_of(b, account); }, 6, "", all_kinds},
        {"day log a second name of a third user's file that everyone may read", run_by::account,
         box_owner::account_shared, [&](const mailbox& b, const owners&) { second_name_of(b, third_user); }, 1, "",
         year_and_month},
    };
    for (const link_case& c : cases) {
        for (bool by_account : {false, true}) {
            if (c.runs == (by_account ? run_by::root : run_by::account))
                continue;
            const std::string what = std::string(c.what) + (by_account ? ", run by the mailbox account" : ", run by root");
            const owners of = [by_account](link_owner o) {
                return o == link_owner::root           ? uid_t{0}
                       : o == link_owner::running_user ? (by_account ? unprivileged_user : uid_t{0})
                       : by_account                    ? third_user
                                                       : unprivileged_user;
            };
            mailbox box;
            put_all_logs(box, records({outgoing_call(), incoming_call()}));
            fs::remove(box.log(day_log));
            put_file(box.root / "archive.log", records({outgoing_call(), outgoing_call()}));
            put_old_reports(box);
            if (c.box == box_owner::account) {
                ASSERT_NO_FATAL_FAILURE(give_mailbox(box, account)) << what;
            } else if (c.box == box_owner::account_shared) {
                ASSERT_NO_FATAL_FAILURE(share_mailbox(box)) << what;
            }
            c.plant(box, of);
            program_setup setup(december_18_2026);
            setup.unprivileged = by_account;
            expect_guarded_run(box, setup, c.status, c.output, c.written, what);
        }
    }
}

TEST(Tabrik, ALinkSwappedAfterItsCheckIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make links as another user";
    root_secrets secrets;
    mailbox box;
    put_all_logs(box, records({outgoing_call(), incoming_call()}));
    // rufzahl.cfg is root's link to the configuration kept beside it; the
    // account's link to root's secret is put in its place the moment the run
    // has looked at it.
    const std::string configuration = box.root / "rufzahl.cfg";
    // The real configuration moves aside under a name in the same directory, which the relative
    // link made next can reach. That link is root's, so following it is allowed at the time of the
    // check.
    fs::rename(configuration, box.root / "box.cfg");
    make_link("box.cfg", configuration, 0);
    const std::string swapped_in = box.root / "swap";
    // Prepared in the mailbox beforehand, so that the swap during the run needs no more than
    // putting this link in the other's place.
    make_link(secrets.configuration, swapped_in, unprivileged_user);
    program_setup setup(december_18_2026);
    // The preloaded library does the swap from inside the run; the two variables tell it which
    // link to take and which name to put it at.
    setup.preloads = {SHORTAGE_PRELOAD};
    setup.environment = {"SHORTAGE_SWAP_FROM=" + swapped_in, "SHORTAGE_SWAP_TO=" + configuration};
    program_result r = box.run(setup);
    // Checked first and fatally: had the swap not happened, the expectations below would hold
    // without having tested anything.
    ASSERT_EQ(fs::read_symlink(configuration), secrets.configuration) << "the link was not swapped";
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.output, "");
    EXPECT_FALSE(reports_hold(box, "Geheim"));
    // The title still names the Beispielbox, so the configuration used was box.cfg, the file that
    // the checked link led to. Geheimbox would stand here had the new link been followed.
    EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"));
}

// Sets the ACL entries `entries` (setfacl's words) of `path`.
void set_acl(const std::string& entries, const std::string& path)
{
    std::string command = "setfacl -m '" + entries + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

bool has_setfacl()
{
    return std::system("command -v setfacl >/dev/null 2>&1") == 0;
}

// Whoever may write the log directory (its owner, its group, a user or group
// its ACL names, everyone) may put a hard link there to any file, or keep
// one when the file's other names go, so a root run reads a file there only
// when every one of them could read it: what the reports show then tells
// them nothing.  The number of names does not matter.
TEST(Tabrik, FilesThatTheDirectorysWritersMayNotReadAreRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the mailbox to another user";
    if (!has_setfacl())
        GTEST_SKIP() << "needs setfacl (Debian package acl)";
    const uid_t account = unprivileged_user;
    const gid_t box_group = unprivileged_group;
    struct reader_case {
        const char* what;
        std::function<void(const mailbox&, root_secrets&)> plant;  // the log directory and the day log
        int status;
        std::string output = "";
        std::vector<std::string> written = {};
    };
    // The log directory root's and the mailbox group's, as many set-ups have it.
    auto group_directory = [&](const mailbox& b) {
        ASSERT_EQ(chown(b.log("").c_str(), 0, box_group), 0);
        ASSERT_EQ(chmod(b.log("").c_str(), 02775), 0);
    };
    auto account_directory = [&](const mailbox& b) { ASSERT_EQ(chown(b.log("").c_str(), account, account), 0); };
    // A day log of root's with `mode`, of group `group`.
    auto root_day_log = [&](const mailbox& b, mode_t mode, gid_t group) {
        put_file(b.log(day_log), records({outgoing_call(), outgoing_call()}));
        ASSERT_EQ(chown(b.log(day_log).c_str(), 0, group), 0);
        ASSERT_EQ(chmod(b.log(day_log).c_str(), mode), 0);
    };
    const reader_case cases[] = {
        {"group-writable directory, day log a hard link to root's secret",
         [&](const mailbox& b, root_secrets& s) {
             group_directory(b);
             fs::create_hard_link(s.log, b.log(day_log));
         },
         1, "", year_and_month},
        {"the account's directory, day log root's secret whose other name is gone",
         [&](const mailbox& b, root_secrets& s) {
             account_directory(b);
             fs::create_hard_link(s.log, b.log(day_log));
             fs::remove(s.log);
         },
         1, "", year_and_month},
        {"the account's directory, rufzahl.cfg root's secret whose other name is gone",
         [&](const mailbox& b, root_secrets& s) {
             ASSERT_EQ(chown(b.root.path.c_str(), account, account), 0);
             fs::remove(b.root / "rufzahl.cfg");
             fs::create_hard_link(s.configuration, b.root / "rufzahl.cfg");
             fs::remove(s.configuration);
             put_file(b.log(day_log), records({outgoing_call(), outgoing_call()}));
         },
         1, missing_configuration, {}},
        {"the account's directory, day log a hard link to a file of root's that everyone may read",
         [&](const mailbox& b, root_secrets&) {
             account_directory(b);
             put_file(b.root / "archive.log", records({outgoing_call(), outgoing_call()}));
             fs::create_hard_link(b.root / "archive.log", b.log(day_log));
         },
         6, "", all_kinds},
        {"group-writable directory, day log root's file that the group may read",
         [&](const mailbox& b, root_secrets&) {
             group_directory(b);
             root_day_log(b, 0640, box_group);
         },
         6, "", all_kinds},
        {"group-writable directory, day log the account's own file that the group may not read",
         [&](const mailbox& b, root_secrets&) {
             group_directory(b);
             put_file(b.log(day_log), records({outgoing_call(), outgoing_call()}));
             ASSERT_EQ(chown(b.log(day_log).c_str(), account, box_group), 0);
             ASSERT_EQ(chmod(b.log(day_log).c_str(), 0600), 0);
         },
         1, "", year_and_month},
        {"directory everyone may write, day log root's file that others may not read",
         [&](const mailbox& b, root_secrets&) {
             ASSERT_EQ(chmod(b.log("").c_str(), 01777), 0);
             root_day_log(b, 0640, box_group);
         },
         1, "", year_and_month},
        {"directory only root may write, day log a hard link to a file only root may read",
         [&](const mailbox& b, root_secrets&) {
             put_file(b.root / "archive.log", records({outgoing_call(), outgoing_call()}));
             ASSERT_EQ(chmod((b.root / "archive.log").c_str(), 0600), 0);
             fs::create_hard_link(b.root / "archive.log", b.log(day_log));
         },
         6, "", all_kinds},
        {"root's directory whose ACL lets the account write, day log root's secret of one name",
         [&](const mailbox& b, root_secrets&) {
             set_acl("u:" + std::to_string(account) + ":rwx", b.log(""));
             root_day_log(b, 0600, 0);
         },
         1, "", year_and_month},
        {"root's directory whose ACL lets the account write, day log root's file whose ACL lets the account read",
         [&](const mailbox& b, root_secrets&) {
             set_acl("u:" + std::to_string(account) + ":rwx", b.log(""));
             root_day_log(b, 0600, 0);
             set_acl("u:" + std::to_string(account) + ":r", b.log(day_log));
         },
         6, "", all_kinds},
        {"root's directory whose ACL names the account, its mask without writing, day log root's secret",
         [&](const mailbox& b, root_secrets&) {
             set_acl("u:" + std::to_string(account) + ":rwx,m::rx", b.log(""));
             root_day_log(b, 0600, 0);
         },
         6, "", all_kinds},
        {"root's directory whose ACL lets the mailbox group write, day log root's file of that group",
         [&](const mailbox& b, root_secrets&) {
             set_acl("g:" + std::to_string(box_group) + ":rwx", b.log(""));
             root_day_log(b, 0600, box_group);
             set_acl("g:" + std::to_string(box_group) + ":r", b.log(day_log));
         },
         6, "", all_kinds},
        {"root's directory whose ACL lets the mailbox group write, day log root's secret",
         [&](const mailbox& b, root_secrets&) {
             set_acl("g:" + std::to_string(box_group) + ":rwx", b.log(""));
             root_day_log(b, 0640, 0);
         },
         1, "", year_and_month},
    };
    for (const reader_case& c : cases) {
        root_secrets secrets;
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        fs::remove(box.log(day_log));
        put_old_reports(box);
        c.plant(box, secrets);
        expect_guarded_run(box, program_setup(december_18_2026), c.status, c.output, c.written, c.what);
    }
}

// Another user's directory, which holds a report of its own.
constexpr uid_t other_user = 65533;

// rufzahl.cfg names BOX/reports and BOX/logs, and the mailbox account owns
// BOX: whatever it puts on the way to either directory is judged as a link
// to a file would be, so root's run reads and writes nothing outside the
// account's tree that the account could not reach itself.
TEST(Tabrik, DirectoriesOnTheWayAreJudgedLikeLinksToFiles)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make links as another user";
    const uid_t account = unprivileged_user;
    // A root-only directory with another mailbox's call logs and reports.
    root_secrets secrets;
    // The vault has the same two subdirectories as BOX, so a link in place of BOX itself finds
    // both paths below it.
    const std::string vault_logs = secrets.vault / "logs";
    const std::string vault_reports = secrets.vault / "reports";
    fs::create_directory(vault_logs);
    fs::create_directory(vault_reports);
    for (const char* name : {"IN126.ASC", "IN12612.ASC", "IN1261218.ASC"})
        fs::copy_file(secrets.log, vault_logs + "/" + name);
    // A run that wrote through the link would replace this text, which the comparison of the vault
    // before and after would show.
    put_file(vault_reports + "/OUTD.ASC", "root's own report");
    // Another user's report directory.
    temporary_directory victim;
    put_file(victim / "OUTD.ASC", "the victim's report");
    ASSERT_EQ(chown(victim.path.c_str(), other_user, other_user), 0);
    ASSERT_EQ(chown((victim / "OUTD.ASC").c_str(), other_user, other_user), 0);
    // Mode 0755: the account can read this directory but not write to it, so a report placed here
    // would have needed root's rights.
    fs::permissions(victim.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);

    struct directory_case {
        const char* what;
        std::function<void(const mailbox&)> plant;  // on BOX, after the account has been given it
        int status;
        bool unprivileged = false;
    };
    // The account's BOX/logs or BOX/reports is replaced by something else.
    auto swap = [](const mailbox& b, const char* name, const std::string& target, uid_t owner) {
        // The real directory stays beside the link as NAME.real, so that a case can link back to
        // it and the test can read the reports there.
        fs::rename(b.root / ("BOX/" + std::string(name)), b.root / ("BOX/" + std::string(name) + ".real"));
        make_link(target, b.root / ("BOX/" + std::string(name)), owner);
    };
    // One refused directory is enough for status 1 with nothing written. The case with the
    // relative link adds "../" because fs::relative counts from the mailbox root while the link
    // lies in BOX, one level deeper: a vault at ../v/logs from the root is ../../v/logs from BOX.
    const directory_case cases[] = {
        {"BOX/logs the account's link to a root-only log directory",
         [&](const mailbox& b) { swap(b, "logs", vault_logs, account); }, 1},
        {"BOX/reports the account's link to a root-only report directory",
         [&](const mailbox& b) { swap(b, "reports", vault_reports, account); }, 1},
        {"BOX/reports the account's link to another user's directory",
         [&](const mailbox& b) { swap(b, "reports", victim.path, account); }, 1},
        {"BOX/logs the account's relative link",
         [&](const mailbox& b) { swap(b, "logs", "../" + fs::relative(vault_logs, b.root.path).string(), account); },
         1},
        {"BOX/logs root's link to the account's link to a root-only directory",
         [&](const mailbox& b) {
             make_link(vault_logs, b.root / "BOX/hop", account);
             swap(b, "logs", "hop", 0);
         },
         1},
        {"BOX/logs root's link to the account's link to its own directory",
         [&](const mailbox& b) {
             // The chain ends in the account's own directory and is refused all the same: the
             // middle link's owner decides, not where it leads.
             make_link("logs.real", b.root / "BOX/hop", account);
             swap(b, "logs", "hop", 0);
         },
         1},
        {"BOX itself the account's link to a root-only directory, holding logs and reports",
         [&](const mailbox& b) {
             // The link replaces a component in the middle of both paths, so judging the last
             // component alone would miss it.
             fs::rename(b.root / "BOX", b.root / "BOX.real");
             make_link(secrets.vault.path, b.root / "BOX", account);
         },
         1},
        {"BOX/logs and BOX/reports the operator's own links to the account's directories",
         [&](const mailbox& b) {
             // Root runs this case and owns both links, one relative and one absolute, so the run
             // goes through to directories that the account owns.
             swap(b, "logs", "logs.real", 0);
             swap(b, "reports", b.root / "BOX/reports.real", 0);
         },
         6},
        {"BOX/logs and BOX/reports the account's links, in the account's own run",
         [&](const mailbox& b) {
             swap(b, "logs", "logs.real", account);
             swap(b, "reports", "reports.real", account);
         },
         6, true},
    };
    for (const directory_case& c : cases) {
        mailbox box("Beispielbox\nBOX/reports\nBOX/logs\n");
        fs::create_directories(box.root / "BOX/logs");
        fs::create_directories(box.root / "BOX/reports");
        for (const char* name : {"IN126.ASC", "IN12612.ASC", "IN1261218.ASC"})
            put_file(box.root / ("BOX/logs/" + std::string(name)), records({outgoing_call()}));
        for (const char* name : report_names)
            put_file(box.root / ("BOX/reports/" + std::string(name) + ".ASC"), "old");
        // Before planting, because the swap cases need links of root's that this call would
        // otherwise hand to the account.
        ASSERT_NO_FATAL_FAILURE(give_mailbox(box, account));
        // Sets mode 0701: the account, now the owner, keeps full access, while others may pass
        // through but not list.
        fs::permissions(box.root.path, fs::perms::owner_all | fs::perms::others_exec);
        c.plant(box);
        auto before = box.files();
        auto vault_before = files_below(secrets.vault.path);
        auto victim_before = files_below(victim.path);
        program_setup setup(december_18_2026);
        setup.unprivileged = c.unprivileged;
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(files_below(secrets.vault.path), vault_before) << c.what << ": written outside the account's tree";
        EXPECT_EQ(files_below(victim.path), victim_before) << c.what << ": written outside the account's tree";
        // Looks through the whole mailbox rather than the report directory, which some cases have
        // renamed or replaced by a link.
        for (const auto& [name, bytes] : box.files())
            EXPECT_EQ(bytes.find("Geheim"), std::string::npos) << c.what << ": " << name;
        if (c.status == 1) {
            EXPECT_EQ(box.files(), before) << c.what;
        } else {
            // Read at the real directory and not through the link. A new case with status 6 must
            // therefore swap reports as well, or this path does not exist.
            EXPECT_EQ(file_bytes(box.root / "BOX/reports.real/OUTD.ASC"),
                      plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"))
                << c.what;
        }
    }
}

// A chain of `links` links in `directory`: `first` -> chain1 -> ... -> `target`.
void make_chain(const fs::path& directory, const std::string& first, int links, const std::string& target)
{
    std::string name = first;
    for (int i = 1; i < links; ++i) {
        std::string next = "chain" + std::to_string(i);
        fs::create_symlink(next, directory / name);
        name = next;
    }
    fs::create_symlink(target, directory / name);
}

// The kernel's bound on the links of one name, 40, holds for the log
// directory walked one component at a time and for a call log alike; a loop
// is no directory and no log.
TEST(Tabrik, FortyLinksAreFollowedAndNoMore)
{
    struct chain_case {
        const char* what;
        std::function<void(const mailbox&)> plant;
        int status;
    };
    const std::string day_record = records({outgoing_call()});
    // The log directory as the link `l`.
    auto logs_as = [&](const mailbox& b, int links, const std::string& target) {
        put_file(b.log(day_log), day_record);
        fs::rename(b.log(""), b.root / "real-logs");
        make_chain(b.root.path, "l", links, target);
        put_file(b.root / "rufzahl.cfg", "Beispielbox reports l");
    };
    // The day log as a link in the log directory.
    auto day_log_as = [&](const mailbox& b, int links, const std::string& target) {
        put_file(b.log("real"), day_record);
        make_chain(b.log(""), day_log, links, target);
    };
    const chain_case cases[] = {
        {"the log directory behind 40 links", [&](const mailbox& b) { logs_as(b, 40, "real-logs"); }, 6},
        {"the log directory behind 41 links", [&](const mailbox& b) { logs_as(b, 41, "real-logs"); }, 1},
        {"the log directory a loop", [&](const mailbox& b) { logs_as(b, 2, "l"); }, 1},
        {"the day log behind 40 links", [&](const mailbox& b) { day_log_as(b, 40, "real"); }, 6},
        {"the day log behind 41 links", [&](const mailbox& b) { day_log_as(b, 41, "real"); }, 1},
        {"the day log a loop", [&](const mailbox& b) { day_log_as(b, 2, day_log); }, 1},
    };
    for (const chain_case& c : cases) {
        mailbox box;
        put_old_reports(box);
        c.plant(box);
        program_result r = box.run();
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        if (c.status == 6) {
            EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
                      plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"))
                << c.what;
        } else {
            EXPECT_TRUE(has_old_report(box, "OUTD")) << c.what;
        }
    }
}

}  // namespace
