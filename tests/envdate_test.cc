// envdate end to end: the built program in a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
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
        {noon_utc(2000, 1, 1), "SET MONWECHS=1\r\nSET FILENAME=01012000.ASC\r\n"},
        {noon_utc(2000, 2, 29), "SET MONWECHS=0\r\nSET FILENAME=29022000.ASC\r\n"},
        {noon_utc(2026, 12, 31), "SET MONWECHS=0\r\nSET FILENAME=31122026.ASC\r\n"},
        {noon_utc(2026, 12, 1), "SET MONWECHS=1\r\nSET FILENAME=01122026.ASC\r\n"},
    };
    for (const date_case& c : cases) {
        temporary_directory d;
        put_file(d / "ENVS2.BAT", std::string(500, 'x'));
        program_result r = run_program(ENVDATE_PROGRAM, d.path, {c.now, {"-j", "ignored argument"}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(file_bytes(d / "ENVS2.BAT"), c.text);
    }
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
    temporary_directory full;
    fs::create_symlink("/dev/full", full / "ENVS2.BAT");
    program_result r = run_program(ENVDATE_PROGRAM, full.path, {noon_utc(2026, 12, 18)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, "");

    temporary_directory blocked;
    fs::create_directory(blocked / "ENVS2.BAT");
    r = run_program(ENVDATE_PROGRAM, blocked.path, {noon_utc(2026, 12, 18)});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, "");
}

}  // namespace
