// envdate end to end: the built program in a temporary directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "envdate_dates.h"
#include "fault_preload.h"
#include "mailbox.h"
#include "private_dev.h"
#include "test_files.h"
#include "run_program.h"
#include "temporary_directory.h"

namespace fs = std::filesystem;

namespace {

const char december_31_2026[] = "SET MONWECHS=0\r\nSET FILENAME=31122026.ASC\r\n";
const char january_1_2027[] = "SET MONWECHS=1\r\nSET FILENAME=01012027.ASC\r\n";
const char december_18_2026_batch[] = "SET MONWECHS=0\r\nSET FILENAME=18122026.ASC\r\n";

mode_t current_umask()
{
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

TEST(Envdate, WritesTheBatchFileOfTheDay)
{
    for (const batch_day& c : batch_days) {
        temporary_directory d;
        put_file(d / "ENVS2.BAT", std::string(500, 'x'));
        // Replaced, not rewritten: a link to the old file keeps the old text.
        fs::create_hard_link(d / "ENVS2.BAT", d / "linked");
        program_result r =
            run_program(ENVDATE_PROGRAM, d.path, {noon_utc(c.year, c.month, c.day), {"-j", "ignored argument"}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "");
        std::map<std::string, std::string> expected{{"ENVS2.BAT", c.text}, {"linked", std::string(500, 'x')}};
        EXPECT_EQ(files_below(d.path), expected);
    }

    // Where there is none, it is created with ordinary permissions.
    temporary_directory fresh;
    EXPECT_EQ(run_program(ENVDATE_PROGRAM, fresh.path, {noon_utc(2026, 12, 18)}).status, 0);
    EXPECT_EQ(file_bytes(fresh / "ENVS2.BAT"), december_18_2026_batch);
    struct stat status {};
    ASSERT_EQ(stat((fresh / "ENVS2.BAT").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~current_umask());
}

TEST(Envdate, ANewFileHasMode0666LessTheUmask)
{
    for (int mask : {000, 002, 022, 077}) {
        temporary_directory d;
        program_setup setup(noon_utc(2026, 12, 18));
        setup.umask = mask;
        EXPECT_EQ(run_program(ENVDATE_PROGRAM, d.path, setup).status, 0) << std::oct << mask;
        struct stat status {};
        ASSERT_EQ(stat((d / "ENVS2.BAT").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0666u & ~static_cast<unsigned>(mask)) << "umask 0" << std::oct << mask;
    }
}

TEST(Envdate, IgnoresTZ)
{
    temporary_directory d;
    program_result r = run_program(ENVDATE_PROGRAM, d.path, {noon_utc(2026, 12, 31), {}, {"TZ=XYZ-14"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(file_bytes(d / "ENVS2.BAT"), december_31_2026);
}

// A batch job that reads ENVS2.BAT in pieces while envdate runs across a date
// change reads one day's lines, never the first of one and the rest of another.
TEST(Envdate, AReaderFindsTheLinesOfOneDay)
{
    struct reader_case {
        const char* what;
        std::string old_text;
        std::size_t read_before;  // bytes read before envdate runs
    };
    const reader_case cases[] = {
        {"opened, not yet read", december_31_2026, 0},
        {"first line read", december_31_2026, 16},
        {"into the second line", december_31_2026, 20},
        {"an older, longer file", std::string(200, 'x'), 100},
    };
    for (const reader_case& c : cases) {
        temporary_directory d;
        put_file(d / "ENVS2.BAT", c.old_text);
        int reader = open((d / "ENVS2.BAT").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        std::string read(c.read_before, '\0');
        ASSERT_EQ(::read(reader, read.data(), read.size()), static_cast<ssize_t>(read.size())) << c.what;
        EXPECT_EQ(run_program(ENVDATE_PROGRAM, d.path, {noon_utc(2027, 1, 1)}).status, 0) << c.what;
        char piece[7];
        for (ssize_t n; (n = ::read(reader, piece, sizeof piece)) > 0;)
            read.append(piece, static_cast<std::size_t>(n));
        close(reader);
        EXPECT_EQ(read, c.old_text) << c.what;
        EXPECT_EQ(file_bytes(d / "ENVS2.BAT"), january_1_2027) << c.what;
    }
}

TEST(Envdate, TwoRunsAtOnceLeaveOneWholeFile)
{
    for (int round = 0; round < 20; ++round) {
        temporary_directory d;
        put_file(d / "ENVS2.BAT", std::string(100, 'x'));
        pid_t first = start_program(ENVDATE_PROGRAM, d.path, {noon_utc(2026, 12, 31)});
        pid_t second = start_program(ENVDATE_PROGRAM, d.path, {noon_utc(2027, 1, 1)});
        EXPECT_EQ(wait_program(first), 0) << round;
        EXPECT_EQ(wait_program(second), 0) << round;
        auto files = files_below(d.path);
        EXPECT_EQ(files.size(), 1u) << round;
        std::string text = file_bytes(d / "ENVS2.BAT");
        EXPECT_TRUE(text == december_31_2026 || text == january_1_2027) << round << ": " << text;
    }
}

TEST(Envdate, KeepsThePermissionsOfTheFileItReplaces)
{
    // The set-id and sticky bits of the old file are not the batch file's to keep.
    const mode_t modes[] = {0600, 0640, 0604, 0444, 0660, 04755, 02775, 01644, 07777};
    for (mode_t mode : modes) {
        temporary_directory d;
        put_file(d / "ENVS2.BAT", december_31_2026);
        ASSERT_EQ(chmod((d / "ENVS2.BAT").c_str(), mode), 0);
        // Run as root, the owner and group stay too.
        const bool as_root = geteuid() == 0;
        if (as_root) {
            ASSERT_EQ(chown((d / "ENVS2.BAT").c_str(), unprivileged_user, unprivileged_group), 0);
        }
        EXPECT_EQ(run_program(ENVDATE_PROGRAM, d.path, {noon_utc(2026, 12, 18)}).status, 0) << std::oct << mode;
        EXPECT_EQ(file_bytes(d / "ENVS2.BAT"), december_18_2026_batch);
        struct stat status {};
        ASSERT_EQ(stat((d / "ENVS2.BAT").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode & 0777) << std::oct << mode;
        if (as_root) {
            EXPECT_EQ(status.st_uid, unprivileged_user) << std::oct << mode;
            EXPECT_EQ(status.st_gid, unprivileged_group) << std::oct << mode;
        }
    }
}

// Another user of a sticky, world-writable directory who knows envdate's
// process id takes every name that could be derived from it before envdate
// creates its new file: envdate's name is not among them.
TEST(Envdate, NamesTakenInAdvanceDoNotStopIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to take the names as another user";
    temporary_directory scratch;
    temporary_directory d;
    fs::permissions(d.path, fs::perms::all | fs::perms::sticky_bit);
    put_file(d / "ENVS2.BAT", december_31_2026);
    const std::string pause = scratch / "pause";
    ASSERT_EQ(mkfifo(pause.c_str(), 0600), 0);
    program_setup setup(noon_utc(2026, 12, 18));
    add_fault_preload(setup, {"open", "batch-new", 1, 1, "pause", 0, 0, pause}, scratch / "calls");
    pid_t pid = start_program(ENVDATE_PROGRAM, d.path, setup);
    ASSERT_GT(pid, 0);
    // Paused before it creates its new file: its name is chosen, not yet taken.
    int paused = wait_for_pause(pause, pid);
    ASSERT_GE(paused, 0) << "envdate ended before creating its new file";
    std::map<std::string, std::string> taken;
    for (const std::string& form : {std::string("ENVS2.BAT.") + std::to_string(pid) + "-",
                                    std::string("ENVS2.BAT.") + std::to_string(pid) + "."}) {
        for (int n = 0; n < 100; ++n) {
            const std::string name = form + std::to_string(n);
            put_file(d / name, "taken");
            ASSERT_EQ(chown((d / name).c_str(), unprivileged_user, unprivileged_group), 0);
            taken[name] = "taken";
        }
    }
    close(paused);
    EXPECT_EQ(wait_program(pid), 0);
    std::map<std::string, std::string> expected = taken;
    expected["ENVS2.BAT"] = december_18_2026_batch;
    EXPECT_EQ(files_below(d.path), expected);
}

// Under a source of random bytes rigged to repeat itself, a name that is
// taken, whatever stands there, is passed over for the next, sixteen names
// in all; then the run gives up and leaves every file as it was.  Where the
// kernel has no getrandom, /dev/urandom gives the bytes.
TEST(Envdate, NamesTakenUnderARiggedRandomSource)
{
    const std::string taken = "0123456789abcdef", free_name = "fedcba9876543210";
    auto repeated = [&](int times) {
        std::string answers;
        for (int i = 0; i < times; ++i)
            answers += taken + ",";
        return answers + free_name;
    };
    struct rigged_case {
        const char* what;
        std::string answers;                 // SHORTAGE_RANDOM
        bool symbolic_link;                  // planted at the taken name, else a file
        int status;
        int random_errno = 0;
    };
    const rigged_case cases[] = {
        {"a repeated name, a file planted at it", repeated(2), false, 0},
        {"a link planted at the name", repeated(1), true, 0},
        {"the sixteenth name free", repeated(15), false, 0},
        {"no name free in sixteen", repeated(16), false, 255},
        {"no getrandom", "", false, 0, ENOSYS},
    };
    for (const rigged_case& c : cases) {
        temporary_directory d;
        put_file(d / "ENVS2.BAT", december_31_2026);
        put_file(d / "victim", "root's own");
        const std::string planted = d / ("ENVS2.BAT." + taken);
        if (c.symbolic_link)
            fs::create_symlink("victim", planted);
        else
            put_file(planted, "planted");
        auto before = files_below(d.path);
        program_setup setup(noon_utc(2026, 12, 18));
        setup.preloads.push_back(SHORTAGE_PRELOAD);
        setup.environment.push_back("SHORTAGE_RANDOM=" + c.answers);
        setup.environment.push_back("SHORTAGE_RANDOM_ERRNO=" + std::to_string(c.random_errno));
        EXPECT_EQ(run_program(ENVDATE_PROGRAM, d.path, setup).status, c.status) << c.what;
        std::map<std::string, std::string> expected = before;
        if (c.status == 0)
            expected["ENVS2.BAT"] = december_18_2026_batch;
        EXPECT_EQ(files_below(d.path), expected) << c.what;
        EXPECT_EQ(fs::is_symlink(planted), c.symbolic_link) << c.what;
    }
}

// Without getrandom the bytes of the name are /dev/urandom's, here a file
// of the same bytes each time it is opened: its name free, the run takes
// it; taken, every name is the one taken, and the run gives up, leaving
// every file as it was; and so it does when the file has too few bytes.
TEST(Envdate, WithoutGetrandomTheNamesComeFromDevUrandom)
{
    if (!private_dev::possible())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    struct urandom_case {
        const char* what;
        std::string bytes;  // of /dev/urandom
        bool planted;       // a file at the name they give
        int status;
    };
    const std::string eight = "\x01\x23\x45\x67\x89\xab\xcd\xef";
    const urandom_case cases[] = {
        {"the name free", eight, false, 0},
        {"the name taken", eight, true, 255},
        {"too few bytes", eight.substr(0, 4), false, 255},
    };
    for (const urandom_case& c : cases) {
        private_dev dev;
        put_file(dev.dev + "/urandom", c.bytes);
        temporary_directory d;
        put_file(d / "ENVS2.BAT", december_31_2026);
        if (c.planted)
            put_file(d / "ENVS2.BAT.0123456789abcdef", "planted");
        auto before = files_below(d.path);
        program_setup setup(noon_utc(2026, 12, 18), {}, {"SHORTAGE_RANDOM_ERRNO=" + std::to_string(ENOSYS)});
        setup.preloads.push_back(SHORTAGE_PRELOAD);
        pid_t pid = -1;
        EXPECT_EQ(dev.run(ENVDATE_PROGRAM, d.path, setup, pid), c.status) << c.what;
        std::map<std::string, std::string> expected = before;
        if (c.status == 0)
            expected["ENVS2.BAT"] = december_18_2026_batch;
        EXPECT_EQ(files_below(d.path), expected) << c.what;
    }
}

// Run as root, envdate gives the new file the owner of the file it replaces;
// but a file of two names may be anyone's, linked there by someone else.  The
// permission bits it takes from either.
TEST(Envdate, TheOwnerOnlyOfAFileOfOneName)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the file to another user";
    struct owner_case {
        const char* what;
        bool linked;
        uid_t owner;
    };
    const owner_case cases[] = {
        {"the account's file of one name", false, unprivileged_user},
        {"a hard link to another user's file", true, 0},
    };
    for (const owner_case& c : cases) {
        temporary_directory d;
        temporary_directory elsewhere;
        const std::string old = c.linked ? elsewhere / "victim" : d / "ENVS2.BAT";
        put_file(old, december_31_2026);
        ASSERT_EQ(chown(old.c_str(), unprivileged_user, unprivileged_group), 0);
        ASSERT_EQ(chmod(old.c_str(), 0640), 0);
        if (c.linked)
            fs::create_hard_link(old, d / "ENVS2.BAT");
        EXPECT_EQ(run_program(ENVDATE_PROGRAM, d.path, {noon_utc(2026, 12, 18)}).status, 0) << c.what;
        EXPECT_EQ(file_bytes(d / "ENVS2.BAT"), december_18_2026_batch) << c.what;
        struct stat status {};
        ASSERT_EQ(stat((d / "ENVS2.BAT").c_str(), &status), 0) << c.what;
        EXPECT_EQ(status.st_uid, c.owner) << c.what;
        // Its permission bits, of one name or of several.
        EXPECT_EQ(status.st_mode & 07777, 0640u) << c.what;
        if (c.linked) {
            EXPECT_EQ(file_bytes(old), december_31_2026) << c.what << ": replaced, not rewritten";
        }
    }
}

// Whatever stands at the name is replaced, never followed or opened; what
// cannot be replaced stays as it was, and no new file is left beside it.
TEST(Envdate, ReplacesWhatStandsThereOrLeavesItWhole)
{
    struct name_case {
        const char* what;
        std::function<void(const temporary_directory&)> make;
        int status;
        bool unprivileged = false;
        long long file_size_limit = -1;
        bool needs_root = false;  // to give files to another user
    };
    const auto writable_by_others = [](const temporary_directory& d) {
        fs::permissions(d.path, fs::perms::all);
    };
    const name_case cases[] = {
        {"symlink to a victim", [](const temporary_directory& d) { fs::create_symlink(d / "victim", d / "ENVS2.BAT"); },
         0},
        {"symlink to /dev/full", [](const temporary_directory& d) { fs::create_symlink("/dev/full", d / "ENVS2.BAT"); },
         0},
        // The new file is the running user's, not the link's owner's nor its target's.
        {"another user's symlink to that user's file",
         [](const temporary_directory& d) {
             fs::create_symlink(d / "victim", d / "ENVS2.BAT");
             ASSERT_EQ(lchown((d / "ENVS2.BAT").c_str(), unprivileged_user, unprivileged_group), 0);
             ASSERT_EQ(chown((d / "victim").c_str(), unprivileged_user, unprivileged_group), 0);
             ASSERT_EQ(chmod((d / "victim").c_str(), 0600), 0);
         },
         0, false, -1, true},
        {"FIFO", [](const temporary_directory& d) { ASSERT_EQ(mkfifo((d / "ENVS2.BAT").c_str(), 0644), 0); }, 0},
        {"directory", [](const temporary_directory& d) { fs::create_directory(d / "ENVS2.BAT"); }, 255},
        {"full disk", [](const temporary_directory& d) { put_file(d / "ENVS2.BAT", december_31_2026); }, 255, false, 10},
        {"read-only file, as an ordinary user",
         [&](const temporary_directory& d) {
             put_file(d / "ENVS2.BAT", december_31_2026);
             fs::permissions(d / "ENVS2.BAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             writable_by_others(d);
         },
         0, true},
        {"read-only directory, as an ordinary user",
         [](const temporary_directory& d) {
             put_file(d / "ENVS2.BAT", december_31_2026);
             fs::permissions(d / "ENVS2.BAT", fs::perms::all);
             fs::permissions(d.path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
         },
         255, true},
        {"another user's file in a sticky directory, as an ordinary user",
         [](const temporary_directory& d) {
             put_file(d / "ENVS2.BAT", december_31_2026);
             fs::permissions(d / "ENVS2.BAT", fs::perms::all);
             fs::permissions(d.path, fs::perms::all | fs::perms::sticky_bit);
         },
         255, true},
    };
    for (const name_case& c : cases) {
        if ((c.unprivileged || c.needs_root) && geteuid() != 0)
            continue;  // needs root, to run as another user than the files' owner
        temporary_directory d;
        put_file(d / "victim", "root's own");
        c.make(d);
        auto before = files_below(d.path);
        struct stat old {};
        ASSERT_EQ(lstat((d / "ENVS2.BAT").c_str(), &old), 0) << c.what;
        program_setup setup(noon_utc(2026, 12, 18));
        setup.unprivileged = c.unprivileged;
        setup.file_size_limit = c.file_size_limit;
        program_result r = run_program(ENVDATE_PROGRAM, d.path, setup);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(file_bytes(d / "victim"), "root's own") << c.what;
        auto after = files_below(d.path);
        if (c.status == 0) {
            std::map<std::string, std::string> expected{{"ENVS2.BAT", december_18_2026_batch},
                                                        {"victim", "root's own"}};
            EXPECT_EQ(after, expected) << c.what;
            struct stat status {};
            ASSERT_EQ(lstat((d / "ENVS2.BAT").c_str(), &status), 0) << c.what;
            EXPECT_TRUE(S_ISREG(status.st_mode)) << c.what;
            mode_t mode = S_ISREG(old.st_mode) ? old.st_mode & 0777 : 0666 & ~current_umask();
            EXPECT_EQ(status.st_mode & 07777, mode) << c.what;
            if (!S_ISREG(old.st_mode)) {
                EXPECT_EQ(status.st_uid, c.unprivileged ? unprivileged_user : geteuid()) << c.what;
            }
        } else {
            EXPECT_EQ(after, before) << c.what;
        }
    }
}

// Runs killed while they write their new file leave it beside ENVS2.BAT;
// the next runs, with the very same process id (each the first process of a
// PID namespace of its own), are not stopped by them, never write into them,
// whatever someone has made of them meanwhile, and leave them as they are.
TEST(Envdate, LeftoversOfKilledRunsDoNotStopTheNext)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for a PID namespace";
    const std::vector<std::string> in_a_namespace = {"--pid", "--fork", "--kill-child", ENVDATE_PROGRAM};
    temporary_directory scratch, d;
    put_file(d / "ENVS2.BAT", december_31_2026);
    put_file(d / "victim", "root's own");
    constexpr int killed_runs = 3;
    for (int i = 0; i < killed_runs; ++i) {
        const std::string pause = scratch / ("pause" + std::to_string(i));
        ASSERT_EQ(mkfifo(pause.c_str(), 0600), 0);
        program_setup setup(noon_utc(2026, 12, 18), in_a_namespace);
        add_fault_preload(setup, {"write", "batch-new", 1, 1, "pause", 0, 0, pause}, scratch / "calls");
        pid_t run = start_program("/usr/bin/unshare", d.path, setup);
        ASSERT_GT(run, 0);
        int paused = wait_for_pause(pause, run);
        ASSERT_GE(paused, 0) << "killed run " << i << " ended before it wrote its new file";
        kill(run, SIGKILL);
        (void)wait_program(run);
        close(paused);
    }
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(d.path)) {
        std::string name = entry.path().filename().string();
        if (name != "ENVS2.BAT" && name != "victim")
            leftovers.push_back(name);
    }
    ASSERT_EQ(leftovers.size(), static_cast<std::size_t>(killed_runs)) << "each killed run leaves its new file";
    // What another user of the directory might make of them: a longer file, a
    // hard link to a victim, a link to it.
    std::sort(leftovers.begin(), leftovers.end());
    put_file(d / leftovers[0], std::string(100, 'x'));
    fs::remove(d / leftovers[1]);
    fs::create_hard_link(d / "victim", d / leftovers[1]);
    fs::remove(d / leftovers[2]);
    fs::create_symlink("victim", d / leftovers[2]);
    auto kept = files_below(d.path);
    kept.erase("ENVS2.BAT");

    for (int round = 0; round < 2; ++round) {
        program_result r = run_program("/usr/bin/unshare", d.path, {noon_utc(2026, 12, 18), in_a_namespace});
        EXPECT_EQ(r.status, 0) << round << ": " << r.output;
        EXPECT_EQ(file_bytes(d / "ENVS2.BAT"), december_18_2026_batch) << round;
        auto after = files_below(d.path);
        after.erase("ENVS2.BAT");
        EXPECT_EQ(after, kept) << round;
    }
}

}  // namespace
