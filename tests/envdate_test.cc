// envdate end to end: the built program in a temporary directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "report_text.h"
#include "run_program.h"
#include "temporary_directory.h"

namespace fs = std::filesystem;

namespace {

TEST(Envdate, WritesTheBatchFileOfTheDay)
{
    struct date_case {
        std::time_t now;
        const char* text;
    };
    const date_case cases[] = {
        {noon_utc(1999, 3, 1), "SET MONWECHS=1\r\nSET FILENAME=01031999.ASC\r\n"},
        {noon_utc(1999, 12, 31), "SET MONWECHS=0\r\nSET FILENAME=31121999.ASC\r\n"},
        {noon_utc(2000, 1, 1), "SET MONWECHS=1\r\nSET FILENAME=01012000.ASC\r\n"},
        {noon_utc(2000, 2, 29), "SET MONWECHS=0\r\nSET FILENAME=29022000.ASC\r\n"},
        {noon_utc(2026, 12, 31), "SET MONWECHS=0\r\nSET FILENAME=31122026.ASC\r\n"},
        {noon_utc(2026, 12, 1), "SET MONWECHS=1\r\nSET FILENAME=01122026.ASC\r\n"},
    };
    for (const date_case& c : cases) {
        temporary_directory d;
        put_file(d / "ENVS2.BAT", std::string(500, 'x'));
        struct stat before {}, after {};
        ASSERT_EQ(stat((d / "ENVS2.BAT").c_str(), &before), 0);
        program_result r = run_program(ENVDATE_PROGRAM, d.path, {c.now, {"-j", "ignored argument"}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(file_bytes(d / "ENVS2.BAT"), c.text);
        // Rewritten in place: the same file, never a new one that a reader might miss.
        ASSERT_EQ(stat((d / "ENVS2.BAT").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }

    // Where there is none, it is created.
    temporary_directory fresh;
    EXPECT_EQ(run_program(ENVDATE_PROGRAM, fresh.path, {noon_utc(2026, 12, 18)}).status, 0);
    EXPECT_EQ(file_bytes(fresh / "ENVS2.BAT"), "SET MONWECHS=0\r\nSET FILENAME=18122026.ASC\r\n");
}

TEST(Envdate, IgnoresTZ)
{
    temporary_directory d;
    program_result r = run_program(ENVDATE_PROGRAM, d.path, {noon_utc(2026, 12, 31), {}, {"TZ=XYZ-14"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(file_bytes(d / "ENVS2.BAT"), "SET MONWECHS=0\r\nSET FILENAME=31122026.ASC\r\n");
}

TEST(Envdate, FailsWhenTheFileCannotBeWritten)
{
    struct failure_case {
        const char* what;
        std::function<void(const temporary_directory&)> make;
        bool unprivileged = false;
        long long file_size_limit = -1;
    };
    const failure_case cases[] = {
        {"symlink to a victim", [](const temporary_directory& d) { fs::create_symlink(d / "victim", d / "ENVS2.BAT"); }},
        {"symlink to /dev/full", [](const temporary_directory& d) { fs::create_symlink("/dev/full", d / "ENVS2.BAT"); }},
        {"FIFO", [](const temporary_directory& d) { ASSERT_EQ(mkfifo((d / "ENVS2.BAT").c_str(), 0644), 0); }},
        {"directory", [](const temporary_directory& d) { fs::create_directory(d / "ENVS2.BAT"); }},
        {"full disk", [](const temporary_directory&) {}, false, 10},
        {"read-only file, as an ordinary user",
         [](const temporary_directory& d) {
             put_file(d / "ENVS2.BAT", "old");
             fs::permissions(d / "ENVS2.BAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             fs::permissions(d.path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
         },
         true},
    };
    for (const failure_case& c : cases) {
        temporary_directory d;
        put_file(d / "victim", "root's own");
        c.make(d);
        struct stat before {};
        ASSERT_EQ(lstat((d / "ENVS2.BAT").c_str(), &before) == 0, c.file_size_limit < 0) << c.what;
        std::string old = S_ISREG(before.st_mode) ? file_bytes(d / "ENVS2.BAT") : "";
        program_setup setup(noon_utc(2026, 12, 18));
        setup.unprivileged = c.unprivileged;
        setup.file_size_limit = c.file_size_limit;
        program_result r = run_program(ENVDATE_PROGRAM, d.path, setup);
        EXPECT_EQ(r.status, 255) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(file_bytes(d / "victim"), "root's own") << c.what;
        struct stat after {};
        lstat((d / "ENVS2.BAT").c_str(), &after);
        EXPECT_EQ(after.st_mode & S_IFMT, c.file_size_limit < 0 ? before.st_mode & S_IFMT : S_IFREG) << c.what;
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(file_bytes(d / "ENVS2.BAT"), old) << c.what;
        }
    }
}

}  // namespace
