#include "kind_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FormKindFiles, NamesOfEveryKind)
{
    run_settings s{"Box", "", ""};
    struct name_case {
        int kind;
        run_date date;
        const char *log, *plain_temporary, *coloured_temporary, *plain_final, *coloured_final;
    };
    const name_case cases[] = {
        {1, {12, 6, 97}, "IN97.ASC", "OUTY.$$1", "OUTY.$$2", "OUTY.ASC", "OUTY.ANS"},
        {2, {12, 6, 97}, "IN9706.ASC", "OUTM.$$1", "OUTM.$$2", "OUTM.ASC", "OUTM.ANS"},
        {3, {12, 6, 97}, "IN970612.ASC", "OUTD.$$1", "OUTD.$$2", "OUTD.ASC", "OUTD.ANS"},
        {4, {3, 1, 100}, "IN100.ASC", "INY.$$1", "INY.$$2", "INY.ASC", "INY.ANS"},
        {5, {3, 1, 100}, "IN10001.ASC", "INM.$$1", "INM.$$2", "INM.ASC", "INM.ANS"},
        {6, {3, 1, 100}, "IN1000103.ASC", "IND.$$1", "IND.$$2", "IND.ASC", "IND.ANS"},
        {6, {18, 12, 126}, "IN1261218.ASC", "IND.$$1", "IND.$$2", "IND.ASC", "IND.ANS"},
    };
    for (const name_case& c : cases) {
        kind_files n;
        ASSERT_EQ(report_kinds[c.kind - 1].number, c.kind);
        ASSERT_TRUE(form_kind_files(report_kinds[c.kind - 1], s, c.date, n));
        EXPECT_STREQ(n.call_log, c.log);
        EXPECT_STREQ(n.plain_temporary, c.plain_temporary);
        EXPECT_STREQ(n.coloured_temporary, c.coloured_temporary);
        EXPECT_STREQ(n.plain_final, c.plain_final);
        EXPECT_STREQ(n.coloured_final, c.coloured_final);
    }
}

TEST(FormKindFiles, RefusesNamesBeyond120Characters)
{
    run_date date{18, 12, 126};
    kind_files n;
    const report_kind& day = report_kinds[2];
    run_settings s{"Box", "", ""};
    std::string reports(111, 'r'), logs(106, 'l');
    reports += '/';
    logs += '/';
    std::strcpy(s.report_directory, reports.c_str());
    std::strcpy(s.log_directory, logs.c_str());
    EXPECT_TRUE(form_kind_files(day, s, date, n));
    // Each name is formed within its directory, and counted with it.
    EXPECT_STREQ(n.plain_temporary, "OUTD.$$1");
    EXPECT_STREQ(n.call_log, "IN1261218.ASC");
    EXPECT_EQ(reports.size() + std::strlen(n.plain_temporary), 120u);
    EXPECT_EQ(logs.size() + std::strlen(n.call_log), 120u);

    std::strcpy(s.report_directory, ("r" + reports).c_str());
    EXPECT_FALSE(form_kind_files(day, s, date, n));
    std::strcpy(s.report_directory, reports.c_str());
    std::strcpy(s.log_directory, ("l" + logs).c_str());
    EXPECT_FALSE(form_kind_files(day, s, date, n));
    // In the 1900s the day log's name is one character shorter.
    EXPECT_TRUE(form_kind_files(day, s, run_date{18, 12, 99}, n));
}

}  // namespace
