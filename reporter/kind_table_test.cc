/*
 * Checks the file names formed for a report kind and the counts taken over a table of kinds. The
 * name tests pass settings, a date and a row of report_kinds to form_kind_files, then compare the
 * buffers it fills. The shape test hands small tables, built with row, to the constexpr functions
 * at run time, so that tables the header's static_assert would refuse can be tried too.
 */
#include "kind_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(FormKindFiles, NamesOfEveryKind)
{
    run_settings s{"Box", "", ""};
    struct name_case {
        int kind;
        run_date date;
        const char *log, *plain_temporary, *coloured_temporary, *plain_final, *coloured_final;
    };
    // Dates are day, month, year. Two digits are only a minimum in the log formats, so {3, 1, 100}
    // prints as 100, 01 and 03, which gives IN1000103.ASC for the day log.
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
    // With its slash the report directory has 112 characters, leaving 8 for OUTD.$$1; the log
    // directory has 107, leaving 13 for IN1261218.ASC. Both reach exactly 120.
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
    // The report directory goes back to its fitting length, so that the next refusal comes from
    // the call log alone: 108 + 13 = 121.
    std::strcpy(s.report_directory, reports.c_str());
    std::strcpy(s.log_directory, ("l" + logs).c_str());
    EXPECT_FALSE(form_kind_files(day, s, date, n));
    // In the 1900s the day log's name is one character shorter.
    EXPECT_TRUE(form_kind_files(day, s, run_date{18, 12, 99}, n));
}

// A row of a table of kinds, only what its shape depends on.
report_kind row(int number, report_period period, std::int32_t direction)
{
    // The shape functions read only number, period and direction, so the texts can stay empty.
    return {number, "", period, direction, "", "", "", "", "", ""};
}

TEST(KindTableShape, PeriodsKindsAndOrderOfATable)
{
    using p = report_period;
    struct shape_case {
        const char* what;
        std::vector<report_kind> table;
        std::size_t periods, most_of_a_period;
        bool in_order;
    };
    // Two outgoing kinds of one year count 2 where 1 is required, so the order fails although
    // their numbers are right; a first row numbered 2 or 0 fails because its place asks for 1.
    const shape_case cases[] = {
        {"the run's", {std::begin(report_kinds), std::end(report_kinds)}, 3, 2, true},
        {"one kind", {row(1, p::day, incoming)}, 1, 1, true},
        {"a period of one direction", {row(1, p::year, outgoing), row(2, p::day, outgoing), row(3, p::day, incoming)},
         2, 2, true},
        {"two kinds of one direction in a period", {row(1, p::year, outgoing), row(2, p::year, outgoing)}, 1, 2, false},
        {"numbers out of their order", {row(2, p::year, outgoing), row(1, p::year, incoming)}, 1, 2, false},
        {"numbers from 0", {row(0, p::year, outgoing), row(1, p::month, outgoing)}, 2, 1, false},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(count_periods(c.table), c.periods);
        EXPECT_EQ(most_kinds_of_a_period(c.table), c.most_of_a_period);
        EXPECT_EQ(kinds_are_in_order(c.table), c.in_order);
    }
}

}  // namespace
