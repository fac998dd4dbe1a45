/*
 * Writes small configuration files into a temporary directory and checks the settings or the
 * failure that read_configuration gives for each. The fixture makes that directory the current
 * one, since the tests pass the bare file name. The cases cover splitting into tokens, the length
 * limit, a missing file, a directory in its place, and the lookup in another letter case.
 */
#include "configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "test_files.h"
#include "temporary_directory.h"

namespace {

// The text with each "/" as this system's directory separator, so that the
// cases hold the same rule where it is the backslash.
std::string separated(std::string text)
{
    for (char& c : text)
        if (c == '/')
            c = directory_separator;
    return text;
}

// A run reads rufzahl.cfg in its current directory: each test makes a
// temporary directory of its own the current one, and goes back after.
class ReadConfiguration : public testing::Test {
protected:
    void SetUp() override { std::filesystem::current_path(d.path); }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time `d` goes.
    void TearDown() override { std::filesystem::current_path(before); }

    // Initialized while the fixture is constructed, before SetUp changes the current directory.
    const std::filesystem::path before = std::filesystem::current_path();
    temporary_directory d;
};

TEST_F(ReadConfiguration, TokensAndDirectories)
{
    struct configuration_case {
        std::string text;
        const char *system, *reports, *logs;
    };
    const std::string long_name(120, 'n');
    // 119 characters and the added separator make 120, the most a setting holds; dir_120 already
    // ends in a separator and stays as it is.
    const std::string dir_119(119, 'd');
    const std::string dir_120 = dir_119 + "/";
    // A setting the text does not reach is read as empty, and an empty directory becomes a lone
    // separator. 0x1A ends the file even inside a token: "rep\x1Alogs" gives "rep/" and no third
    // token. A letter a to f straight after \x1A would become part of the escape.
    const configuration_case cases[] = {
        {"Beispielbox\n/box/report\n/box/log\n", "Beispielbox", "/box/report/", "/box/log/"},
        {"Beispielbox /box/report/ /box/log/ fourth\nfifth\n", "Beispielbox", "/box/report/", "/box/log/"},
        {"Beispielbox\r\n/box/report\r\n/box/log\r\n\x1A", "Beispielbox", "/box/report/", "/box/log/"},
        {"\t\v\f Box\n\nreports", "Box", "reports/", "/"},
        {"", "", "/", "/"},
        {"Box\nrep\x1Alogs\n", "Box", "rep/", "/"},
        {"B\rox re\rp\r lo\rg", "Box", "rep/", "log/"},
        {"B\r\rox re\r\r\rp\r\r lo\r\rg", "Box", "rep/", "log/"},
        {"Box //two// x", "Box", "//two//", "x/"},
        {long_name + " " + dir_119 + " " + dir_120, long_name.c_str(), dir_120.c_str(), dir_120.c_str()},
    };
    for (const configuration_case& c : cases) {
        put_file(d / "rufzahl.cfg", separated(c.text));
        run_settings s;
        ASSERT_FALSE(read_configuration("rufzahl.cfg", s)) << c.text;
        EXPECT_EQ(s.system_name, separated(c.system)) << c.text;
        EXPECT_EQ(s.report_directory, separated(c.reports)) << c.text;
        EXPECT_EQ(s.log_directory, separated(c.logs)) << c.text;
    }
}

TEST_F(ReadConfiguration, RefusesWhatDoesNotFitAndWhatIsNotThere)
{
    const std::string too_long(121, 'x');
    // Fits as a token, but leaves no room for the separator to be added.
    const std::string dir_120(120, 'd');
    struct refusal_case {
        std::string text;
        bool too_long;
    };
    // The last case succeeds because reading stops after three tokens, so the length of a fourth
    // does not matter.
    const refusal_case cases[] = {
        {too_long + " r l", true},
        {"Box " + too_long + " l", true},
        {"Box r " + too_long, true},
        {"Box " + dir_120 + " l", true},
        {"Box r l " + too_long, false},
    };
    for (const refusal_case& c : cases) {
        put_file(d / "rufzahl.cfg", c.text);
        run_settings s;
        failure f = read_configuration("rufzahl.cfg", s);
        EXPECT_EQ(static_cast<bool>(f), c.too_long) << c.text.size();
        if (c.too_long) {
            EXPECT_EQ(f.cause, failure_cause::too_long) << c.text.size();
        }
    }

    std::filesystem::remove(d / "rufzahl.cfg");
    run_settings s;
    failure missing = read_configuration("rufzahl.cfg", s);
    EXPECT_TRUE(is_missing(missing));
    EXPECT_STREQ(missing.file, "rufzahl.cfg");
    // The name now exists, so the failure must not count as a missing file.
    std::filesystem::create_directory(d / "rufzahl.cfg");
    // POSIX opens a directory and refuses it as no regular file; Windows cannot open it.
    failure directory = read_configuration("rufzahl.cfg", s);
    EXPECT_TRUE(directory);
    EXPECT_FALSE(is_missing(directory));
}

TEST_F(ReadConfiguration, FindsANameInAnotherLetterCase)
{
    put_file(d / "RUFZAHL.CFG", "Upper r l");
    run_settings s;
    ASSERT_FALSE(read_configuration("rufzahl.cfg", s));
    EXPECT_STREQ(s.system_name, "Upper");

    // The exact name wins over one in another case.
    put_file(d / "rufzahl.cfg", "Exact r l");
    // Where the file system ignores letter case, both names are one file with the new text, and
    // the expectation still holds.
    ASSERT_FALSE(read_configuration("rufzahl.cfg", s));
    EXPECT_STREQ(s.system_name, "Exact");
}

}  // namespace
