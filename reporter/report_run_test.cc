#include "report_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "report_text.h"
#include "temporary_directory.h"

namespace {

TEST(ReadOptions, SetsSwitchesOnlyForExactOptions)
{
    struct option_case {
        std::vector<const char*> args;
        bool no_yearly, no_monthly;
    };
    const option_case cases[] = {
        {{}, false, false},
        {{"-j"}, true, false},
        {{"-J"}, true, false},
        {{"-y"}, true, false},
        {{"-Y"}, true, false},
        {{"-m"}, false, true},
        {{"-M"}, false, true},
        {{"-m", "-Y"}, true, true},
        {{"-j", "-j"}, true, false},
        {{"-jm", "-x", "j", "m", "--m", "-m ", "OUTY.ASC"}, false, false},
    };
    for (const option_case& c : cases) {
        std::vector<const char*> argv{"tabrik"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_options o = read_options(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(o.no_yearly, c.no_yearly) << c.args.size();
        EXPECT_EQ(o.no_monthly, c.no_monthly) << c.args.size();
    }
}

TEST(ReadConfiguration, TokensAndDirectories)
{
    struct configuration_case {
        std::string text;
        const char *system, *reports, *logs;
    };
    const std::string long_name(120, 'n');
    const std::string dir_119(119, 'd');
    const std::string dir_120 = dir_119 + "/";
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
        temporary_directory d;
        put_file(d / "rufzahl.cfg", c.text);
        run_settings s;
        ASSERT_EQ(read_configuration((d / "rufzahl.cfg").c_str(), s), configuration_result::read) << c.text;
        EXPECT_STREQ(s.system_name, c.system) << c.text;
        EXPECT_STREQ(s.report_directory, c.reports) << c.text;
        EXPECT_STREQ(s.log_directory, c.logs) << c.text;
    }
}

TEST(ReadConfiguration, RefusesWhatDoesNotFitAndWhatIsNotThere)
{
    const std::string too_long(121, 'x');
    const std::string dir_120(120, 'd');
    struct refusal_case {
        std::string text;
        configuration_result expected;
    };
    const refusal_case cases[] = {
        {too_long + " r l", configuration_result::too_long},
        {"Box " + too_long + " l", configuration_result::too_long},
        {"Box r " + too_long, configuration_result::too_long},
        {"Box " + dir_120 + " l", configuration_result::too_long},
        {"Box r l " + too_long, configuration_result::read},
    };
    for (const refusal_case& c : cases) {
        temporary_directory d;
        put_file(d / "rufzahl.cfg", c.text);
        run_settings s;
        EXPECT_EQ(read_configuration((d / "rufzahl.cfg").c_str(), s), c.expected) << c.text.size();
    }

    temporary_directory d;
    run_settings s;
    EXPECT_EQ(read_configuration((d / "rufzahl.cfg").c_str(), s), configuration_result::missing);
    std::filesystem::create_directory(d / "rufzahl.cfg");
    EXPECT_EQ(read_configuration((d / "rufzahl.cfg").c_str(), s), configuration_result::missing);
}

TEST(ReadConfiguration, FindsANameInAnotherLetterCase)
{
    temporary_directory d;
    put_file(d / "RUFZAHL.CFG", "Upper r l");
    run_settings s;
    ASSERT_EQ(read_configuration((d / "rufzahl.cfg").c_str(), s), configuration_result::read);
    EXPECT_STREQ(s.system_name, "Upper");

    // The exact name wins over one in another case.
    put_file(d / "rufzahl.cfg", "Exact r l");
    ASSERT_EQ(read_configuration((d / "rufzahl.cfg").c_str(), s), configuration_result::read);
    EXPECT_STREQ(s.system_name, "Exact");
}

TEST(FormKindNames, NamesOfEveryKind)
{
    run_settings s{"Box", "/r/", "/l/"};
    struct name_case {
        int kind;
        run_date date;
        const char *log, *plain_temporary, *coloured_temporary, *plain_final, *coloured_final;
    };
    const name_case cases[] = {
        {1, {12, 6, 97}, "/l/IN97.ASC", "/r/OUTY.$$1", "/r/OUTY.$$2", "/r/OUTY.ASC", "/r/OUTY.ANS"},
        {2, {12, 6, 97}, "/l/IN9706.ASC", "/r/OUTM.$$1", "/r/OUTM.$$2", "/r/OUTM.ASC", "/r/OUTM.ANS"},
        {3, {12, 6, 97}, "/l/IN970612.ASC", "/r/OUTD.$$1", "/r/OUTD.$$2", "/r/OUTD.ASC", "/r/OUTD.ANS"},
        {4, {3, 1, 100}, "/l/IN100.ASC", "/r/INY.$$1", "/r/INY.$$2", "/r/INY.ASC", "/r/INY.ANS"},
        {5, {3, 1, 100}, "/l/IN10001.ASC", "/r/INM.$$1", "/r/INM.$$2", "/r/INM.ASC", "/r/INM.ANS"},
        {6, {3, 1, 100}, "/l/IN1000103.ASC", "/r/IND.$$1", "/r/IND.$$2", "/r/IND.ASC", "/r/IND.ANS"},
        {6, {18, 12, 126}, "/l/IN1261218.ASC", "/r/IND.$$1", "/r/IND.$$2", "/r/IND.ASC", "/r/IND.ANS"},
    };
    for (const name_case& c : cases) {
        kind_names n;
        ASSERT_TRUE(form_kind_names(c.kind, s, c.date, n));
        EXPECT_STREQ(n.call_log, c.log);
        EXPECT_STREQ(n.plain_temporary, c.plain_temporary);
        EXPECT_STREQ(n.coloured_temporary, c.coloured_temporary);
        EXPECT_STREQ(n.plain_final, c.plain_final);
        EXPECT_STREQ(n.coloured_final, c.coloured_final);
    }
}

TEST(FormKindNames, RefusesNamesBeyond120Characters)
{
    run_date date{18, 12, 126};
    kind_names n;
    run_settings s{"Box", "", ""};
    std::string reports(111, 'r'), logs(106, 'l');
    reports += '/';
    logs += '/';
    std::strcpy(s.report_directory, reports.c_str());
    std::strcpy(s.log_directory, logs.c_str());
    EXPECT_TRUE(form_kind_names(3, s, date, n));
    EXPECT_EQ(std::strlen(n.plain_temporary), 120u);
    EXPECT_EQ(std::strlen(n.call_log), 120u);

    std::strcpy(s.report_directory, ("r" + reports).c_str());
    EXPECT_FALSE(form_kind_names(3, s, date, n));
    std::strcpy(s.report_directory, reports.c_str());
    std::strcpy(s.log_directory, ("l" + logs).c_str());
    EXPECT_FALSE(form_kind_names(3, s, date, n));
    // In the 1900s the day log's name is one character shorter.
    EXPECT_TRUE(form_kind_names(3, s, run_date{18, 12, 99}, n));
}

}  // namespace
