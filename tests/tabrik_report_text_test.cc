// tabrik end to end: the reports of a run, byte for byte: the six kinds, the
// rows of a call, the options that leave kinds out, the date of the system
// clock, and the reports' mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expected_reports.h"
#include "mailbox.h"

namespace {

// Runs the program on log files built from call records and compares the reports it leaves with
// bytes spelled out here. Each scenario fills a new mailbox, runs the program once, expects status
// 6 and then reads the reports back. The log a call sits in, named after the run's date, decides
// whether it lands in the year, month or day report; its direction decides between OUT and IN. The
// expected text is written readably and turned into code page 437 with CR LF before it is
// compared. The logs must be in place before the run, since the reports are judged only
// afterwards.
call_fields neither_call()
{
    call_fields c;
    c.system = "Nobody";
    // Neither of the two directions that are reported: a call with 3 must add no row and must not
    // raise a total.
    c.direction = 3;
    return c;
}

TEST(Tabrik, WritesAllSixKinds)
{
    mailbox box;
    // An incoming call changed to a local logon. Its row must read "User logged on locally" while
    // the baud column still shows 14400, so that text does not come from the baud field.
    call_fields local = incoming_call();
    local.net = 0;
    local.system = "Sysop";
    local.location = "";
    // The three logs hold different mixes, so a report fed from the wrong log shows up in its
    // total: the year has 2 outgoing and 1 incoming, the month 0 and 1, the day 1 and 2. The name
    // carries the year counted from 1900, so 2026 gives 126, then the month 12 and the day 18.
    put_file(box.log("IN126.ASC"), records({outgoing_call(), incoming_call(), neither_call(), outgoing_call()}));
    put_file(box.log("IN12612.ASC"), records({incoming_call(), neither_call()}));
    // The seven bytes at the end are too few for a record. They must produce neither a row nor a
    // count, and the status stays 6.
    put_file(box.log("IN1261218.ASC"), records({incoming_call(), outgoing_call(), local}) + "partial");

    program_result r = box.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.output, "");

    EXPECT_EQ(file_bytes(box.report("OUTY.ASC")),
              plain_report("            Ausgehende Anrufe der Beispielbox im Jahre 26",
                           nachbarbox_rows + nachbarbox_rows, "2"));
    // The month log holds no outgoing call, yet the report is still written, with no rows and a
    // total of 0.
    EXPECT_EQ(file_bytes(box.report("OUTM.ASC")),
              plain_report("          Ausgehende Anrufe der Beispielbox in 12/26", "", "0"));
    EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"));
    EXPECT_EQ(file_bytes(box.report("INY.ASC")),
              plain_report("            Eingehende Anrufe bei der Beispielbox im Jahre 26", meier_rows, "1"));
    EXPECT_EQ(file_bytes(box.report("INM.ASC")),
              plain_report("         Eingehende Anrufe bei der Beispielbox in 12/26", meier_rows, "1"));
    // A divider precedes each call's pair of rows, and calls keep the order of the log: Meier
    // first, then the local logon.
    EXPECT_EQ(file_bytes(box.report("IND.ASC")),
              plain_report("       Eingehende Anrufe bei der Beispielbox am 18.12.26",
                           meier_rows + plain_divider +
                               "│ 18.12.2026 │ Sysop                        │ 14400 │       1200 │     345678 │\n"
                               "│   2  08:05 │                              │    95 │  User logged on locally │\n",
                           "2"));

    // The coloured form is spelled out whole once, from the clear-screen sequence to the banner.
    // Its column widths match the plain form; the escape sequences take no room on the screen.
    EXPECT_EQ(file_bytes(box.report("IND.ANS")), report_bytes(
        "\033[2J\n"
        "       Eingehende Anrufe bei der Beispielbox am 18.12.26\n"
        "\n" + std::string(coloured_head_rows) +
        "\033[1;37m├─────────────────────────────────────────────────────────────────────────────┤\n"
        "\033[1;37m│ \033[1;34m18.12.2026 \033[1;37m│ \033[1;33mHans Meier                   \033[1;37m│ "
        "\033[1;32m14400 \033[1;37m│ \033[1;32m      1200 \033[1;37m│ \033[1;31m    345678 \033[1;37m│\n"
        "\033[1;37m│ \033[1;36m  2  \033[1;35m08:05 \033[1;37m│ \033[1;34mDorfen                       \033[1;37m│ "
        "\033[1;32m   95 \033[1;37m│ \033[1;33m     User at 14400 Baud \033[1;37m│\n"
        "\033[1;37m├─────────────────────────────────────────────────────────────────────────────┤\n"
        "\033[1;37m│ \033[1;34m18.12.2026 \033[1;37m│ \033[1;33mSysop                        \033[1;37m│ "
        "\033[1;32m14400 \033[1;37m│ \033[1;32m      1200 \033[1;37m│ \033[1;31m    345678 \033[1;37m│\n"
        "\033[1;37m│ \033[1;36m  2  \033[1;35m08:05 \033[1;37m│ \033[1;34m                             \033[1;37m│ "
        "\033[1;32m   95 \033[1;37m│ \033[1;33m User logged on locally \033[1;37m│\n"
        "\033[1;37m├─────────────────────────────────────────────────────────────────────────────┤\n"
        "\033[1;37m│                           \033[1;32mGesamtzahl Anrufe: \033[1;32m2         "
        "                     \033[1;37m│\n"
        "\033[1;37m└─────────────────────────────────────────────────────────────────────────────┘\n" +
        coloured_banner));

    for (const char* name : report_names)
        EXPECT_TRUE(has_new_report(box, name)) << name;
    // A temporary file left behind would mean that a report was written but never renamed into
    // place.
    EXPECT_TRUE(temporary_files(box).empty());
}

// The rows are compared whole, border to border, in both forms: a format that
// put a value in the wrong width would still agree with snprintf of itself.
TEST(Tabrik, CallRowsOfTheWidestAndOfLeftAlignedValues)
{
    call_fields widest = outgoing_call();
    widest.line = 999;
    widest.day = 31;
    widest.month = 12;
    widest.year = 2026;
    widest.hour = 23;
    widest.minute = 59;
    // Longer than the column of 28. The expected row keeps the 22 characters up to "sehr" and pads
    // the rest with blanks, so the borders stay aligned.
    widest.system = "Mailbox mit einem sehr langen Namen";
    // Cut at 28 characters, the last of which is the blank after "achtundzwanzig".
    widest.location = "Ortsname mit achtundzwanzig Zeichen und mehr";
    // Four numbers of five digits and three separators make 23 characters, exactly the width of
    // the last column.
    widest.zone = 99999;
    widest.net = 99999;
    widest.node = 99999;
    widest.point = 99999;
    // The largest unsigned 32-bit value. Its ten digits fill the column, and a signed 32-bit
    // reading would turn it into -1.
    widest.received = 4294967295;
    widest.sent = 4294967295;
    widest.baud = 99999;
    widest.duration = 99999;

    // Each number followed by blanks in its field; the year short of its four digits.
    call_fields left = outgoing_call();
    // Padded with zeros to four digits, so the row shows 0097; hour 8 and minute 5 become 08:05 in
    // the same way.
    left.year = 97;
    left.hour = 8;
    left.minute = 5;

    struct row_case {
        const char* what;
        std::string record;
        std::string plain;     // the rows of the call, readable
        std::string coloured;  // the same in the coloured form
    };
    // Both calls carry dates other than the 18th, 31.12.2026 and 07.05.0097, and still belong in
    // that day's report: a call is chosen by the log it stands in, not by its own date.
    const row_case cases[] = {
        {"widest values", make_call_record(widest),
         "│ 31.12.2026 │ Mailbox mit einem sehr       │ 99999 │ 4294967295 │ 4294967295 │\n"
         "│ 999  23:59 │ Ortsname mit achtundzwanzig  │ 99999 │ 99999:99999/99999.99999 │\n",
         "\033[1;37m│ \033[1;34m31.12.2026 \033[1;37m│ \033[1;33mMailbox mit einem sehr       \033[1;37m│ "
         "\033[1;32m99999 \033[1;37m│ \033[1;32m4294967295 \033[1;37m│ \033[1;31m4294967295 \033[1;37m│\n"
         "\033[1;37m│ \033[1;36m999  \033[1;35m23:59 \033[1;37m│ \033[1;34mOrtsname mit achtundzwanzig  \033[1;37m│ "
         "\033[1;32m99999 \033[1;37m│ \033[1;33m99999:99999/99999.99999 \033[1;37m│\n"},
        {"numbers left-aligned in their fields", make_call_record(left, number_alignment::left),
         "│ 07.05.0097 │ Nachbarbox                   │ 28800 │      48213 │       1022 │\n"
         "│   1  08:05 │ Musterstadt                  │   312 │               2:240/5.0 │\n",
         "\033[1;37m│ \033[1;34m07.05.0097 \033[1;37m│ \033[1;33mNachbarbox                   \033[1;37m│ "
         "\033[1;32m28800 \033[1;37m│ \033[1;32m     48213 \033[1;37m│ \033[1;31m      1022 \033[1;37m│\n"
         "\033[1;37m│ \033[1;36m  1  \033[1;35m08:05 \033[1;37m│ \033[1;34mMusterstadt                  \033[1;37m│ "
         "\033[1;32m  312 \033[1;37m│ \033[1;33m              2:240/5.0 \033[1;37m│\n"},
    };
    const std::string coloured_divider =
        "\033[1;37m├─────────────────────────────────────────────────────────────────────────────┤\n";
    for (const row_case& c : cases) {
        mailbox box;
        // Only the day log exists here. The missing year and month logs do not change the status.
        put_file(box.log("IN1261218.ASC"), c.record);
        program_result r = box.run();
        EXPECT_EQ(r.status, 6) << c.what;
        EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
                  plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", plain_divider + c.plain, "1"))
            << c.what;
        // Between the column heads and the foot, whose first line is a divider too.
        const std::string coloured = file_bytes(box.report("OUTD.ANS"));
        // Dividers on both sides pin the match to whole rows, so extra text before or after them
        // would make the search fail. The conversion has to come first, because the report holds
        // code page 437 bytes and not UTF-8.
        const std::string rows = report_bytes(coloured_divider + c.coloured + coloured_divider);
        EXPECT_NE(coloured.find(rows), std::string::npos) << c.what << ":\n" << coloured;
    }
}

TEST(Tabrik, OptionsSuppressYearAndMonth)
{
    struct option_case {
        std::vector<std::string> args;
        std::vector<std::string> written;
    };
    // Either letter, j or y, in either case drops both year reports, and m drops both month
    // reports; a repeated option changes nothing. Letters run together, as in "-jm", are not split
    // up, and unknown arguments are ignored without a message. No case here drops the day reports.
    const option_case cases[] = {
        {{}, all_kinds},
        {{"-j"}, {"OUTM", "OUTD", "INM", "IND"}},
        {{"-J"}, {"OUTM", "OUTD", "INM", "IND"}},
        {{"-y"}, {"OUTM", "OUTD", "INM", "IND"}},
        {{"-Y"}, {"OUTM", "OUTD", "INM", "IND"}},
        {{"-m"}, {"OUTY", "OUTD", "INY", "IND"}},
        {{"-M", "-M"}, {"OUTY", "OUTD", "INY", "IND"}},
        {{"-m", "-Y"}, {"OUTD", "IND"}},
        {{"-jm", "-x", "y", "--help", "some file"}, all_kinds},
    };
    for (const option_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        // Old reports are laid down first so that a kind left out can be told from one written
        // anew.
        put_old_reports(box);
        program_result r = box.run(c.args);
        // The status is 6 even when only two kinds are written, so it is no count of them.
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.output, "");
        for (const char* name : report_names) {
            bool written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            EXPECT_EQ(has_new_report(box, name), written) << name << " with " << c.args.size() << " args";
            // A kind that is left out must keep its earlier report: the run neither deletes nor
            // empties it.
            EXPECT_EQ(has_old_report(box, name), !written) << name;
        }
    }
}

TEST(Tabrik, ReportsHaveMode0666LessTheUmask)
{
    // The masks are octal: 002 leaves 0664, 022 leaves 0644 and 077 leaves 0600.
    for (int mask : {002, 022, 077}) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        program_setup setup(december_18_2026);
        setup.umask = mask;
        EXPECT_EQ(box.run(setup).status, 6) << mask;
        // Each was created under its temporary name and renamed.
        for (const char* name : report_names) {
            for (const char* extension : {".ASC", ".ANS"}) {
                std::string report = box.report(std::string(name) + extension);
                struct stat st {};
                // Unlike stat, lstat does not follow a symbolic link, so the mode is that of the
                // entry at the report's own name. A missing report ends the test here, before the
                // mode is read.
                ASSERT_EQ(lstat(report.c_str(), &st), 0) << report;
                EXPECT_EQ(st.st_mode & 07777, 0666u & ~static_cast<unsigned>(mask))
                    << "umask 0" << std::oct << mask << ": " << name << extension;
            }
        }
    }
}

TEST(Tabrik, DateOfTheSystemClock)
{
    // The logs carry the year from 1900, the titles the year of the century.
    struct date_case {
        int year, month, day;
        std::vector<std::string> logs;  // of the year, the month and the day
        const char *year_title, *month_title, *day_title;
    };
    // 2000 and 2100 both give 00 in the titles, and only the log names, 100 and 200, tell them
    // apart. Month and day always take two digits: 3 January 2000 is IN1000103.
    const date_case cases[] = {
        {2000, 1, 3, {"IN100.ASC", "IN10001.ASC", "IN1000103.ASC"}, "im Jahre 00", "in 01/00", "am 03.01.00"},
        {2099, 12, 31, {"IN199.ASC", "IN19912.ASC", "IN1991231.ASC"}, "im Jahre 99", "in 12/99", "am 31.12.99"},
        {2100, 1, 1, {"IN200.ASC", "IN20001.ASC", "IN2000101.ASC"}, "im Jahre 00", "in 01/00", "am 01.01.00"},
    };
    for (const date_case& c : cases) {
        mailbox box;
        for (const std::string& name : c.logs)
            put_file(box.log(name), records({incoming_call()}));
        program_result r = box.run({}, noon_utc(c.year, c.month, c.day));
        EXPECT_EQ(r.status, 6) << c.year;
        // The rows are the same in every year, because they show the date stored in the record
        // while the title shows the date of the clock.
        EXPECT_EQ(file_bytes(box.report("INY.ASC")),
                  plain_report(std::string("            Eingehende Anrufe bei der Beispielbox ") + c.year_title,
                               meier_rows, "1"))
            << c.year;
        EXPECT_EQ(file_bytes(box.report("INM.ASC")),
                  plain_report(std::string("         Eingehende Anrufe bei der Beispielbox ") + c.month_title,
                               meier_rows, "1"))
            << c.year;
        EXPECT_EQ(file_bytes(box.report("IND.ASC")),
                  plain_report(std::string("       Eingehende Anrufe bei der Beispielbox ") + c.day_title, meier_rows,
                               "1"))
            << c.year;
    }

    // TZ in the environment does not move the date off the system's own.
    mailbox zoned;
    put_file(zoned.log("IN1261218.ASC"), records({incoming_call()}));
    // Two calls against one on the 18th: if the run took the 19th, both the title and the total
    // would differ.
    put_file(zoned.log("IN1261219.ASC"), records({incoming_call(), incoming_call()}));
    // POSIX reverses the sign, so XYZ-14 lies 14 hours ahead of UTC, and there the 19th begins at
    // 10:00 UTC on the 18th.
    program_result r = zoned.run({}, december_18_2026, {"TZ=XYZ-14"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(file_bytes(zoned.report("IND.ASC")),
              plain_report("       Eingehende Anrufe bei der Beispielbox am 18.12.26", meier_rows, "1"));
}

}  // namespace
