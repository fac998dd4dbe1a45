// tabrik end to end: the built program on a mailbox in a temporary directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "call_record_builder.h"
#include "mailbox.h"
#include "test_files.h"
#include "run_program.h"
#include "temporary_directory.h"
#include "expected_texts.h"

namespace fs = std::filesystem;

namespace {

const char* const missing_configuration = missing_configuration_text;

call_fields outgoing_call()
{
    return call_fields{};
}

// The call that meier_rows spells out. Its direction of 1 puts it in the IN reports, and a zone of
// 0 makes the last column read "User at 14400 Baud" instead of a zone:net/node.point address. With
// net at 0 as well, the same call is shown as "User logged on locally".
call_fields incoming_call()
{
    call_fields c;
    c.line = 2;
    c.day = 18;
    c.month = 12;
    c.year = 2026;
    c.hour = 8;
    c.minute = 5;
    c.system = "Hans Meier";
    c.location = "Dorfen";
    c.zone = 0;
    c.net = 14400;
    c.node = 0;
    c.point = 0;
    c.received = 1200;
    c.sent = 345678;
    c.baud = 14400;
    c.duration = 95;
    c.direction = 1;
    return c;
}

// A call with direction 3 belongs to neither group. Logs that hold one check that it is left out
// of the rows and out of the total, in the OUT and in the IN reports.
call_fields neither_call()
{
    call_fields c;
    c.system = "Nobody";
    c.direction = 3;
    return c;
}

// These strings are built at start-up in the order they stand here. nachbarbox_rows and meier_rows
// need plain_divider, and two_nachbarbox_days further down calls plain_report, which reads
// plain_heads and plain_foot. A constant moved above one it uses would be built from an empty
// string.
const std::string plain_heads = plain_head_rows;
const std::string plain_divider =
    "├─────────────────────────────────────────────────────────────────────────────┤\n";
// The foot opens with a divider of its own, so call rows carry a divider before them and none
// after. The %-10s is never given to printf; plain_report looks for it as text and replaces it.
const std::string plain_foot =
    "├─────────────────────────────────────────────────────────────────────────────┤\n"
    "│                           Gesamtzahl Anrufe: %-10s                     │\n"
    "└─────────────────────────────────────────────────────────────────────────────┘\n" +
    std::string(plain_banner);

// A plain report of `title` with the given call rows (each a divider and two rows) and count.
std::string plain_report(const std::string& title, const std::string& calls, const std::string& count)
{
    // The placeholder is five characters long and gives way to the count padded to ten: "2"
    // becomes "2" and nine blanks, which keeps the right border in its column. A count of more
    // than ten characters would make the padding length wrap around, so callers pass short
    // numbers.
    std::string foot = plain_foot;
    foot.replace(foot.find("%-10s"), 5, count + std::string(10 - count.size(), ' '));
    // Reports are compared byte for byte with what file_bytes reads, so the readable text goes
    // through report_bytes first. An empty `calls` gives the report of a log without matching
    // calls: heads directly followed by the foot.
    return report_bytes("\033[2J\n" + title + "\n\n" + plain_heads + calls + foot);
}

// Each call takes two rows below its divider. The first has date, system, baud, bytes received and
// bytes sent; the second has line, time, location, duration and the caller's address or user text.
const std::string nachbarbox_rows = plain_divider +
    "│ 07.05.1997 │ Nachbarbox                   │ 28800 │      48213 │       1022 │\n"
    "│   1  23:41 │ Musterstadt                  │   312 │               2:240/5.0 │\n";
const std::string meier_rows = plain_divider +
    "│ 18.12.2026 │ Hans Meier                   │ 14400 │       1200 │     345678 │\n"
    "│   2  08:05 │ Dorfen                       │    95 │      User at 14400 Baud │\n";

// Each period has its own log and every log feeds one OUT and one IN report. The three logs hold
// different mixes of calls, so a report made from the wrong log or the wrong direction shows a
// wrong count.
TEST(Tabrik, WritesAllSixKinds)
{
    mailbox box;
    // The third kind of caller text: zone and net both 0 give "User logged on locally". The empty
    // location checks that its column is still filled with blanks up to the border.
    call_fields local = incoming_call();
    local.net = 0;
    local.system = "Sysop";
    local.location = "";
    // The year log has two outgoing calls, one incoming and one that is neither, so OUTY must
    // count 2 and INY 1. The month log below has no outgoing call at all, and OUTM must still be
    // written, with no rows and a total of 0.
    put_file(box.log("IN126.ASC"), records({outgoing_call(), incoming_call(), neither_call(), outgoing_call()}));
    put_file(box.log("IN12612.ASC"), records({incoming_call(), neither_call()}));
    // The seven bytes after the last whole record stand for a record cut off in the middle. They
    // must add no row and no count: IND still shows 2 calls and OUTD 1.
    put_file(box.log("IN1261218.ASC"), records({incoming_call(), outgoing_call(), local}) + "partial");

    program_result r = box.run();
    // 6 is the exit status of a run that ended without a fault. It is not a count of the reports
    // written: runs with options that suppress kinds, and runs that find no log at all, also end
    // with 6.
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.output, "");

    EXPECT_EQ(file_bytes(box.report("OUTY.ASC")),
              plain_report("            Ausgehende Anrufe der Beispielbox im Jahre 26",
                           nachbarbox_rows + nachbarbox_rows, "2"));
    EXPECT_EQ(file_bytes(box.report("OUTM.ASC")),
              plain_report("          Ausgehende Anrufe der Beispielbox in 12/26", "", "0"));
    EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"));
    EXPECT_EQ(file_bytes(box.report("INY.ASC")),
              plain_report("            Eingehende Anrufe bei der Beispielbox im Jahre 26", meier_rows, "1"));
    EXPECT_EQ(file_bytes(box.report("INM.ASC")),
              plain_report("         Eingehende Anrufe bei der Beispielbox in 12/26", meier_rows, "1"));
    EXPECT_EQ(file_bytes(box.report("IND.ASC")),
              plain_report("       Eingehende Anrufe bei der Beispielbox am 18.12.26",
                           meier_rows + plain_divider +
                               "│ 18.12.2026 │ Sysop                        │ 14400 │       1200 │     345678 │\n"
                               "│   2  08:05 │                              │    95 │  User logged on locally │\n",
                           "2"));

    // The coloured form is written out in full once, because each column has its own colour and
    // the borders go back to white after every value. It covers both caller texts and the blank
    // location.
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
    EXPECT_TRUE(temporary_files(box).empty());
}

// The rows are compared whole, border to border, in both forms: a format that
// put a value in the wrong width would still agree with snprintf of itself.
TEST(Tabrik, CallRowsOfTheWidestAndOfLeftAlignedValues)
{
    // Every value fills its column: 99999 takes five places, 4294967295, the largest 32-bit
    // number, takes ten, and the address 99999:99999/99999.99999 takes all 23. The names are
    // longer than what is kept. The system name ends after "sehr" although its column has 28
    // places, and the location ends at its 28th character, the blank before "Zeichen".
    call_fields widest = outgoing_call();
    widest.line = 999;
    widest.day = 31;
    widest.month = 12;
    widest.year = 2026;
    widest.hour = 23;
    widest.minute = 59;
    widest.system = "Mailbox mit einem sehr langen Namen";
    widest.location = "Ortsname mit achtundzwanzig Zeichen und mehr";
    widest.zone = 99999;
    widest.net = 99999;
    widest.node = 99999;
    widest.point = 99999;
    widest.received = 4294967295;
    widest.sent = 4294967295;
    widest.baud = 99999;
    widest.duration = 99999;

    // Each number followed by blanks in its field; the year short of its four digits.
    call_fields left = outgoing_call();
    // A year of 97 must come out as 0097, padded with zeros and not completed to 1997. The hour
    // and minute of one digit check the same padding in 08:05.
    left.year = 97;
    left.hour = 8;
    left.minute = 5;

    struct row_case {
        const char* what;
        std::string record;
        std::string plain;     // the rows of the call, readable
        std::string coloured;  // the same in the coloured form
    };
    // The second record stores its numbers at the left of their fields, yet the expected rows have
    // them at the right of their columns, just as for a record aligned the usual way. The
    // alignment in the log must not show in the report.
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
        // A mailbox for each case, with only the day log in it, so the OUTD reports read below can
        // come from no other record.
        mailbox box;
        put_file(box.log("IN1261218.ASC"), c.record);
        program_result r = box.run();
        EXPECT_EQ(r.status, 6) << c.what;
        EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
                  plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", plain_divider + c.plain, "1"))
            << c.what;
        // Between the column heads and the foot, whose first line is a divider too.
        const std::string coloured = file_bytes(box.report("OUTD.ANS"));
        // The rows are searched for together with the divider on either side. A row that is too
        // long, or a stray byte between the rows and the foot, therefore breaks the match.
        const std::string rows = report_bytes(coloured_divider + c.coloured + coloured_divider);
        EXPECT_NE(coloured.find(rows), std::string::npos) << c.what << ":\n" << coloured;
    }
}

// An option drops the OUT and the IN report of its period together. No option drops the day's
// reports, so OUTD and IND are in every list.
TEST(Tabrik, OptionsSuppressYearAndMonth)
{
    struct option_case {
        std::vector<std::string> args;
        std::vector<std::string> written;
    };
    // Options count only when they match as a whole, in either letter case: -j and -y drop the
    // year, -m drops the month. The last case shows the other side: "-jm" is not split into two
    // options, and it and the other unknown arguments are passed over without a message, so all
    // six kinds are written.
    const option_case cases[] = {
        {{}, {"OUTY", "OUTM", "OUTD", "INY", "INM", "IND"}},
        {{"-j"}, {"OUTM", "OUTD", "INM", "IND"}},
        {{"-J"}, {"OUTM", "OUTD", "INM", "IND"}},
        {{"-y"}, {"OUTM", "OUTD", "INM", "IND"}},
        {{"-Y"}, {"OUTM", "OUTD", "INM", "IND"}},
        {{"-m"}, {"OUTY", "OUTD", "INY", "IND"}},
        {{"-M", "-M"}, {"OUTY", "OUTD", "INY", "IND"}},
        {{"-m", "-Y"}, {"OUTD", "IND"}},
        {{"-jm", "-x", "y", "--help", "some file"}, {"OUTY", "OUTM", "OUTD", "INY", "INM", "IND"}},
    };
    for (const option_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        // Old reports are there beforehand so that a suppressed kind can be told from one that was
        // emptied or deleted: it must still have its old files.
        put_old_reports(box);
        program_result r = box.run(c.args);
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.output, "");
        for (const char* name : report_names) {
            bool written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            // New and old are checked apart. A report that is gone or only half replaced is
            // neither, and would slip through if just one of the two were asked.
            EXPECT_EQ(has_new_report(box, name), written) << name << " with " << c.args.size() << " args";
            EXPECT_EQ(has_old_report(box, name), !written) << name;
        }
    }
}

// The configuration is judged before anything is written. Each case compares the whole mailbox
// before and after the run, so a report, a temporary file or a clean-up done too early would show
// up.
TEST(Tabrik, RefusedConfigurationTouchesNothing)
{
    struct refusal_case {
        const char* what;
        std::string configuration;  // empty: no rufzahl.cfg at all, or `special` there
        std::string message;
        // Runs only when `configuration` is empty, after rufzahl.cfg has been removed, and puts
        // something that is not a plain file at its name.
        std::function<void(const std::string&)> special = nullptr;
        bool output_closed = false;
    };
    // One message serves all three settings; it does not say which of them was too long.
    const std::string long_setting = "\nSetting too long in RUFZAHL.CFG!\n";
    // The three long settings are 121, 113 ("reports/" and 105 more) and 108 characters ("logs/"
    // and 103 more), each tried with the other two short. The special files check that the run
    // ends at all: opening a FIFO for reading waits for a writer, and /dev/zero and /dev/urandom
    // have no end. With a closed pipe as output the message is lost, but the status must still be
    // 1 and not a death by SIGPIPE.
    const refusal_case cases[] = {
        {"no configuration", "", missing_configuration},
        {"no configuration, output a closed pipe", "", "", nullptr, true},
        {"long system name", std::string(121, 'S') + " reports logs", long_setting},
        {"long report directory", "Box reports/" + std::string(105, 'r') + " logs", long_setting},
        {"long log directory", "Box reports logs/" + std::string(103, 'l'), long_setting},
        {"configuration a FIFO", "", missing_configuration,
         [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0644), 0); }},
        {"configuration a symlink to /dev/zero", "", missing_configuration,
         [](const std::string& n) { fs::create_symlink("/dev/zero", n); }},
        {"configuration a symlink to /dev/urandom", "", missing_configuration,
         [](const std::string& n) { fs::create_symlink("/dev/urandom", n); }},
    };
    for (const refusal_case& c : cases) {
        mailbox box(c.configuration);
        if (c.configuration.empty()) {
            // The constructor has made a rufzahl.cfg with nothing in it, and that is a valid
            // configuration with which a run ends with 6. It has to go for the case to be about an
            // absent file.
            fs::remove(box.root / "rufzahl.cfg");
            if (c.special)
                c.special(box.root / "rufzahl.cfg");
        }
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        // A leftover temporary file that a normal run would replace. Here it must survive, because
        // a refused run may not even begin to tidy up.
        put_file(box.report("OUTY.$$1"), "left over");
        // Taken after the last change the test makes to the mailbox; anything put there later
        // would look like the program's doing.
        auto before = box.files();
        program_setup setup(december_18_2026);
        setup.output_closed = c.output_closed;
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.output, c.message) << c.what;
        EXPECT_EQ(box.files(), before) << c.what;
    }
}

// Settings and names at the limit of what is accepted. All of these runs end with 6, so the
// reports, or the lack of them, tell what was read.
TEST(Tabrik, ConfigurationEdges)
{
    // An empty configuration looks for call logs in the root directory, where
    // there are none; not in the current directory, where there are.
    mailbox empty("");
    put_file(empty.root / "IN1261218.ASC", records({outgoing_call()}));
    put_file(empty.root / "IN126.ASC", records({outgoing_call()}));
    auto before = empty.files();
    program_result r = empty.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(empty.files(), before);

    // Letter case of the configuration's name and of a call log's does not matter.
    mailbox box;
    // Renaming leaves no file at the lower-case name, so the run has to find the configuration by
    // comparing names without regard to case.
    fs::rename(box.root / "rufzahl.cfg", box.root / "RUFZAHL.CFG");
    put_file(box.log("in1261218.asc"), records({outgoing_call()}));
    r = box.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"));
    // There is no year log here, and that is no fault: the kind is skipped and no empty report is
    // made for it.
    EXPECT_FALSE(fs::exists(box.report("OUTY.ASC")));

    // Among names in other cases only regular files count, however they sort.
    mailbox several;
    // The directory and the dangling link sort before both regular files, since "I" comes before
    // "i", and must be passed over. Of the two regular files iN1261218.ASC comes first, since "N"
    // comes before "n". It holds two calls and the other one only one, so the expected total of 2
    // tells which was read.
    fs::create_directory(several.log("IN1261218.AsC"));
    fs::create_symlink("nowhere", several.log("IN1261218.Asc"));
    put_file(several.log("in1261218.asc"), records({outgoing_call()}));
    put_file(several.log("iN1261218.ASC"), records({outgoing_call(), outgoing_call()}));
    r = several.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(file_bytes(several.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows + nachbarbox_rows,
                           "2"));
}

// A link that the user who runs tabrik made to a log kept elsewhere.
TEST(Tabrik, CallLogThatIsASymlinkToARegularFile)
{
    // Once under the exact name, which can be opened directly, and once in lower case, which has
    // to be found by listing the directory. A link must be accepted on both ways.
    for (const char* name : {"IN1261218.ASC", "in1261218.asc"}) {
        mailbox box;
        fs::create_directory(box.root / "elsewhere");
        put_file(box.root / "elsewhere/calls", records({outgoing_call()}));
        // The target is relative to the directory that holds the link, the log directory, and so
        // leads one level up.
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

// The mode must come from 0666 and the caller's umask alone: 002 gives 0664, 022 gives 0644 and
// 077 gives 0600. A temporary file made with a tighter mode and then renamed would keep that mode
// in the finished report.
TEST(Tabrik, ReportsHaveMode0666LessTheUmask)
{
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
                // lstat looks at the name itself, so a symbolic link left in place of a report
                // would not pass with its target's mode. The mask 07777 also catches a
                // set-user-ID, set-group-ID or sticky bit.
                ASSERT_EQ(lstat(report.c_str(), &st), 0) << report;
                EXPECT_EQ(st.st_mode & 07777, 0666u & ~static_cast<unsigned>(mask))
                    << "umask 0" << std::oct << mask << ": " << name << extension;
            }
        }
    }
}

// An absent log and an empty one are different. The empty month log gives reports with a total of
// 0, while the absent day log leaves the day's old reports as they were. Neither is a fault.
TEST(Tabrik, MissingAndEmptyLogs)
{
    mailbox box;
    put_file(box.log("IN126.ASC"), records({outgoing_call()}));
    put_file(box.log("IN12612.ASC"), "");
    put_old_reports(box);
    program_result r = box.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_TRUE(has_new_report(box, "OUTY"));
    EXPECT_EQ(file_bytes(box.report("INM.ASC")),
              plain_report("         Eingehende Anrufe bei der Beispielbox in 12/26", "", "0"));
    EXPECT_TRUE(has_old_report(box, "OUTD"));
    EXPECT_TRUE(has_old_report(box, "IND"));
    EXPECT_TRUE(temporary_files(box).empty());
}

TEST(Tabrik, DateOfTheSystemClock)
{
    // 3 January 2000: the logs carry the year from 1900, the titles the year of the century.
    mailbox box;
    // 2000 less 1900 gives 100, so the year takes three digits: IN100, then 01 for the month and
    // 03 for the day. The titles take two digits each and show 00, 01/00 and 03.01.00. The call
    // itself is dated 18.12.2026 and still counts: the name of the log decides the period, not the
    // dates in it.
    for (const char* name : {"IN100.ASC", "IN10001.ASC", "IN1000103.ASC"})
        put_file(box.log(name), records({incoming_call()}));
    program_result r = box.run({}, noon_utc(2000, 1, 3));
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(file_bytes(box.report("INY.ASC")),
              plain_report("            Eingehende Anrufe bei der Beispielbox im Jahre 00", meier_rows, "1"));
    EXPECT_EQ(file_bytes(box.report("INM.ASC")),
              plain_report("         Eingehende Anrufe bei der Beispielbox in 01/00", meier_rows, "1"));
    EXPECT_EQ(file_bytes(box.report("IND.ASC")),
              plain_report("       Eingehende Anrufe bei der Beispielbox am 03.01.00", meier_rows, "1"));

    // TZ in the environment does not move the date off the system's own.
    mailbox zoned;
    // In a POSIX TZ value the sign is turned round, so XYZ-14 is fourteen hours ahead of UTC and
    // reaches the 19th while it is still the 18th in UTC. The log of the 19th holds two calls, so
    // following TZ would change both the title and the total.
    put_file(zoned.log("IN1261218.ASC"), records({incoming_call()}));
    put_file(zoned.log("IN1261219.ASC"), records({incoming_call(), incoming_call()}));
    r = zoned.run({}, december_18_2026, {"TZ=XYZ-14"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(file_bytes(zoned.report("IND.ASC")),
              plain_report("       Eingehende Anrufe bei der Beispielbox am 18.12.26", meier_rows, "1"));
}

// A fault while kind `failing_kind` (1-6) is written: the kinds before it are
// installed, it and the kinds after it keep their previous reports.
struct fault_case {
    // Names the case in every failure message, since all cases share one test body.
    std::string what;
    // Puts the fault in place in a mailbox that already has its logs and old reports.
    std::function<void(const mailbox&)> make;
    // Counted from 1 in the order of report_names: OUTY, OUTM, OUTD, INY, INM, IND.
    int failing_kind;
    // Must be in sorted order, because the test sorts the names it finds before it compares the
    // two lists.
    std::vector<std::string> left;  // temporary names that stay
    // Runs the program without root's rights. Root is not held back by permission bits, so a case
    // that rests on them would not fail otherwise.
    bool unprivileged = false;
    long long file_size_limit = -1;  // a disk that is full once a file holds this many bytes
};

// Calls in each log such that kind `large` alone writes reports of several kilobytes.
void put_logs_large_at(const mailbox& box, int large)
{
    // Each log serves two kinds, three apart: the year log kinds 1 and 4, the month log 2 and 5,
    // the day log 3 and 6. With `large` at 5 the month log gets one outgoing call and forty
    // incoming ones, so only INM grows. Forty calls of three rows with 79 characters each are over
    // 9000 bytes, well above the limit of 4096 that fault_cases sets.
    const char* logs[] = {"IN126.ASC", "IN12612.ASC", "IN1261218.ASC"};
    for (int period = 0; period < 3; ++period) {
        std::vector<call_fields> calls;
        for (int kind : {period + 1, period + 4}) {
            int count = kind == large ? 40 : 1;
            for (int i = 0; i < count; ++i)
                calls.push_back(kind <= 3 ? outgoing_call() : incoming_call());
        }
        put_file(box.log(logs[period]), records(calls));
    }
}

void make_unreadable_for_others(const mailbox& b)
{
    // Gives the mailbox mode 0755: others may enter and list it but not write to it. An
    // unprivileged run must get this far for the log or report directory that the case is about to
    // be what stops it.
    fs::permissions(b.root.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
}

// Builds the list that FaultsKeepThePreviousReports goes through. The functions in it run later,
// after this one has returned, so they must hold copies of what they use and no references to
// locals.
std::vector<fault_case> fault_cases()
{
    std::vector<fault_case> cases;
    // A full disk: writes fail once a file reaches the limit, while syncs and closes succeed.
    for (int kind = 1; kind <= 6; ++kind) {
        // Each kind in turn is the one that outgrows the limit. The kinds before it fit and are
        // installed, which shows that the fault stops the run at the right place. `kind` is
        // captured by value, since the loop is long over when the function is called.
        fault_case c{"disk full while writing " + std::string(report_names[kind - 1]),
                     [kind](const mailbox& b) { put_logs_large_at(b, kind); }, kind, {}};
        c.file_size_limit = 4096;
        cases.push_back(c);
    }
    // With 100 bytes not even the title and heads fit, so the ordinary logs will do and the very
    // first kind fails.
    fault_case tiny{"disk full below one report", [](const mailbox&) {}, 1, {}};
    tiny.file_size_limit = 100;
    cases.push_back(tiny);

    // A directory at the temporary name cannot be opened as a file. It is not the program's own
    // and stays, while the plain OUTM.$$1 must not be left behind. OUTY comes earlier and is
    // installed.
    cases.push_back({"coloured temporary file blocked",
                     [](const mailbox& b) { fs::create_directory(b.report("OUTM.$$2")); }, 2,
                     {"OUTM.$$2"}});
    cases.push_back({"coloured temporary file blocked while later kinds are written",
                     [](const mailbox& b) {
                         fs::create_directory(b.report("OUTM.$$2"));
                         // The day log gets 20000 calls, every second one made incoming, so OUTD
                         // and IND have 10000 each to write. However much work they are, neither
                         // may be installed, since OUTM comes before both and fails.
                         std::vector<call_fields> many(20000, outgoing_call());
                         for (std::size_t i = 0; i < many.size(); i += 2)
                             many[i] = incoming_call();
                         put_file(b.log("IN1261218.ASC"), records(many));
                     },
                     2, {"OUTM.$$2"}});
    cases.push_back({"plain temporary file blocked",
                     [](const mailbox& b) { fs::create_directory(b.report("OUTY.$$1")); }, 1, {"OUTY.$$1"}});
    struct special_log {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    // None of these is a regular file that can be read to its end. A FIFO would keep a plain open
    // waiting, the two devices never run out, and the loop is a link whose target is its own name.
    const special_log special_logs[] = {
        {"a directory", [](const std::string& n) { fs::create_directory(n); }},
        {"a FIFO", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0644), 0); }},
        {"a symlink to /dev/zero", [](const std::string& n) { fs::create_symlink("/dev/zero", n); }},
        {"a symlink to /dev/urandom", [](const std::string& n) { fs::create_symlink("/dev/urandom", n); }},
        {"a symlink loop", [](const std::string& n) { fs::create_symlink(fs::path(n).filename(), n); }},
    };
    for (const special_log& l : special_logs) {
        // A copy, because the array `l` refers to is gone by the time the case is run.
        auto make = l.make;
        cases.push_back({std::string("month's call log is ") + l.what,
                         [make](const mailbox& b) {
                             // The log that put_all_logs made has to go first: mkfifo and
                             // create_symlink fail on a name that is taken.
                             fs::remove(b.log("IN12612.ASC"));
                             make(b.log("IN12612.ASC"));
                         },
                         2, {}});
    }
    cases.push_back({"month's call log without read permission",
                     [](const mailbox& b) {
                         make_unreadable_for_others(b);
                         // The report directory is opened to everyone so that the log's mode is
                         // the only obstacle. Without this the run would already fail at kind 1
                         // for want of a place to write.
                         fs::permissions(b.root / "reports", fs::perms::others_all, fs::perm_options::add);
                         fs::permissions(b.log("IN12612.ASC"), fs::perms::owner_read | fs::perms::owner_write);
                     },
                     2, {}, true});
    cases.push_back({"report directory unwritable",
                     [](const mailbox& b) {
                         make_unreadable_for_others(b);
                         // With no write bit left for anyone, no temporary file can be made, so
                         // kind 1 fails and every old report stays.
                         fs::permissions(b.root / "reports", fs::perms::owner_write | fs::perms::group_write |
                                                                  fs::perms::others_write,
                                         fs::perm_options::remove);
                     },
                     1, {}, true});
    return cases;
}

TEST(Tabrik, FaultsKeepThePreviousReports)
{
    for (const fault_case& c : fault_cases()) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        // Comes after the ordinary logs and old reports, because several cases remove or overwrite
        // one of those files.
        c.make(box);
        program_setup setup(december_18_2026);
        setup.unprivileged = c.unprivileged;
        setup.file_size_limit = c.file_size_limit;
        // A failed run says nothing; the status of 1 is the only sign of the fault.
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        // The kinds are installed one after another, so the failing kind splits them cleanly: with
        // failing_kind at 3, OUTY and OUTM are new and the other four are old.
        for (int kind = 1; kind <= 6; ++kind) {
            const char* name = report_names[kind - 1];
            if (kind < c.failing_kind)
                EXPECT_TRUE(has_new_report(box, name)) << c.what << ": " << name;
            else
                EXPECT_TRUE(has_old_report(box, name)) << c.what << ": " << name;
        }
        // Equality with the list, not just a search in it, also catches a temporary file that no
        // case expects.
        std::vector<std::string> left = temporary_files(box);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << c.what;
    }
}

// Names planted in the report directory by its other user, while tabrik runs as root.
TEST(Tabrik, PlantedTemporaryNamesAreReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant files as another user";
    // An undisturbed run on the same logs. Every run below must give the same bytes, whatever was
    // planted.
    mailbox reference;
    put_all_logs(reference, records({outgoing_call(), incoming_call()}));
    ASSERT_EQ(reference.run().status, 6);

    struct plant_case {
        const char* what;
        const char* name;
        std::function<void(const std::string& name, const std::string& victim)> plant;
    };
    // Only temporary names are planted, of the first kind and of later ones, in both forms. The
    // other user's file gets its mode by chmod, because the umask would have cut it down. The
    // leftover of 100000 bytes is far longer than a report of one call, so reusing it without
    // emptying it would leave a tail of x.
    const plant_case plants[] = {
        {"symlink to a victim at $$1", "OUTD.$$1",
         [](const std::string& n, const std::string& v) { fs::create_symlink(v, n); }},
        {"symlink to a victim at $$2", "IND.$$2",
         [](const std::string& n, const std::string& v) { fs::create_symlink(v, n); }},
        {"FIFO at $$1", "OUTD.$$1", [](const std::string& n, const std::string&) { mkfifo(n.c_str(), 0666); }},
        {"another user's file at $$2", "IND.$$2",
         [](const std::string& n, const std::string&) {
             put_file(n, "planted");
             chmod(n.c_str(), 0666);
         }},
        {"a killed run's temporary file at $$1", "OUTY.$$1",
         [](const std::string& n, const std::string&) { put_file(n, std::string(100000, 'x')); }},
    };
    // 0775, where the group given below may write, and 1777, where everyone may but the sticky bit
    // lets only a file's owner, the directory's owner or root remove it. The planted name has to
    // be replaced under both.
    const fs::perms directory_modes[] = {
        fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_exec,
        fs::perms::all | fs::perms::sticky_bit,
    };
    // umask can only be read by setting it, so it is changed and put back at once. The value is
    // needed for the modes expected below.
    const mode_t umask_now = umask(022);
    umask(umask_now);
    for (const fs::perms mode : directory_modes) {
        for (const plant_case& p : plants) {
            std::string what = std::string(p.what) + (mode == directory_modes[0] ? ", group-writable" : ", sticky");
            mailbox box;
            put_all_logs(box, records({outgoing_call(), incoming_call()}));
            const std::string victim = box.root / "victim";
            put_file(victim, "root's own");
            fs::permissions(box.root / "reports", mode);
            ASSERT_EQ(chown((box.root / "reports").c_str(), 0, unprivileged_group), 0);
            const std::string planted = box.report(p.name);
            p.plant(planted, victim);
            // lchown gives away the link itself. chown would follow it and hand the victim to the
            // other user.
            ASSERT_EQ(lchown(planted.c_str(), unprivileged_user, unprivileged_group), 0) << what;

            program_result r = box.run();
            EXPECT_EQ(r.status, 6) << what;
            // Had the program opened the planted link for writing, the report would have landed in
            // this file.
            EXPECT_EQ(file_bytes(victim), "root's own") << what;
            for (const char* name : report_names) {
                for (const char* extension : {".ASC", ".ANS"}) {
                    std::string report = std::string("reports/") + name + extension;
                    struct stat st {};
                    // lstat again, so that a link renamed into a report's place is seen as a link.
                    // Together with the owner check it shows that the report is a new file of
                    // root's and not the planted one under its final name.
                    EXPECT_EQ(lstat((box.root / report).c_str(), &st), 0) << what << ": " << report;
                    EXPECT_TRUE(S_ISREG(st.st_mode)) << what << ": " << report;
                    EXPECT_EQ(st.st_uid, 0u) << what << ": " << report;
                    EXPECT_EQ(st.st_mode & 0777, 0666 & ~umask_now) << what << ": " << report;
                    EXPECT_EQ(file_bytes(box.root / report), file_bytes(reference.root / report))
                        << what << ": " << report;
                }
            }
            EXPECT_TRUE(temporary_files(box).empty()) << what;
        }
    }
}

TEST(Tabrik, RenameThatKeepsFailing)
{
    // A final name that is a directory with something in it cannot be replaced.
    mailbox box;
    put_all_logs(box, records({outgoing_call(), incoming_call()}));
    put_old_reports(box);
    // The old report is a file and has to make way for the directory. The entry inside matters,
    // because rename refuses to replace a directory that is not empty.
    fs::remove(box.report("OUTD.ANS"));
    fs::create_directories(box.report("OUTD.ANS/inside"));
    program_result r = box.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_new_report(box, "OUTY"));
    EXPECT_TRUE(has_new_report(box, "OUTM"));
    // The plain form is installed before the coloured one, so OUTD is left half done: a new .ASC
    // beside the directory at .ANS. The coloured report stays under its temporary name OUTD.$$2,
    // and the kinds after OUTD are not installed.
    EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"));
    EXPECT_TRUE(fs::is_directory(box.report("OUTD.ANS/inside")));
    EXPECT_TRUE(has_old_report(box, "INY"));
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{"OUTD.$$2"});
}

TEST(Tabrik, JunkConfiguration)
{
    // A simple generator with a fixed start gives the same 4096 bytes in every run, so a failure
    // can be repeated. Unsigned arithmetic wraps by definition, and the top byte of the state is
    // used.
    std::string junk;
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        junk += static_cast<char>(state >> 24);
    }
    // 10 << 20 is 10485760 bytes without a blank, which makes a single setting far beyond any
    // limit.
    const std::string ten_megabytes(10 << 20, 'x');

    struct junk_case {
        const char* what;
        std::string configuration;
        int status;
        std::string output;
    };
    // Both are refused with status 1, in different ways. The junk can be split into settings, but
    // the log directory they name does not exist, and that ends the run without a message. The
    // long token gets the message for a setting that is too long.
    const junk_case cases[] = {
        {"binary junk, naming no log directory that exists", junk, 1, ""},
        {"10 MB token", ten_megabytes, 1, "\nSetting too long in RUFZAHL.CFG!\n"},
    };
    for (const junk_case& c : cases) {
        mailbox box(c.configuration);
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        auto before = box.files();
        program_result r = box.run();
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, c.output) << c.what;
        EXPECT_EQ(box.files(), before) << c.what;
    }

    // Whatever follows the third setting is not read, however much it is.
    mailbox box("Beispielbox reports logs " + ten_megabytes);
    put_all_logs(box, records({outgoing_call(), incoming_call()}));
    EXPECT_EQ(box.run().status, 6);
    for (const char* name : report_names)
        EXPECT_TRUE(has_new_report(box, name)) << name;
}

// The report directory is needed only when there is something to write. With a day log the run
// fails with 1; without any log it ends with 6 and never misses the directory. In neither case is
// the directory made.
TEST(Tabrik, MissingReportDirectory)
{
    struct missing_case {
        const char* what;
        bool with_log;
        int status;
    };
    for (const missing_case& c : {missing_case{"a call log", true, 1}, missing_case{"no call log", false, 6}}) {
        mailbox box;
        fs::remove(box.root / "reports");
        if (c.with_log)
            put_file(box.log("IN1261218.ASC"), records({outgoing_call()}));
        auto before = box.files();
        program_result r = box.run();
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        EXPECT_EQ(box.files(), before) << c.what;
    }
}

// The kinds in `written` have new reports; every other kind keeps its previous ones.
void expect_written(const mailbox& box, const std::vector<std::string>& written, const std::string& what)
{
    for (const char* name : report_names) {
        bool is_written = std::find(written.begin(), written.end(), name) != written.end();
        EXPECT_EQ(has_new_report(box, name), is_written) << what << ": " << name;
        EXPECT_EQ(has_old_report(box, name), !is_written) << what << ": " << name;
    }
}

// In the order the kinds are written, which AFailedAllocationEndsTheRunCleanly relies on when it
// takes the first few as the ones installed.
const std::vector<std::string> all_kinds = {"OUTY", "OUTM", "OUTD", "INY", "INM", "IND"};
// What a run has done when it fails at the day log: OUTD is third, so only these two come before
// it, and the IN reports after it stay old.
const std::vector<std::string> year_and_month = {"OUTY", "OUTM"};

// True when a file in the report directory holds `text`.
bool reports_hold(const mailbox& box, const std::string& text)
{
    // Goes through whatever is in the directory and not only the six report names, so text in a
    // leftover temporary file is found too.
    for (const auto& [name, bytes] : files_below(box.root / "reports"))
        if (bytes.find(text) != std::string::npos)
            return true;
    return false;
}

// A symbolic link at `name` to `target`, owned by `owner`.
void make_link(const std::string& target, const std::string& name, uid_t owner)
{
    fs::create_symlink(target, name);
    // lchown acts on the link and not on its target. The number serves as user and group alike,
    // and only root may give a link to somebody else. A failed assertion leaves this function
    // only; the caller goes on.
    ASSERT_EQ(lchown(name.c_str(), owner, owner), 0) << name;
}

// Root's secrets, which no report may show: a call log and a configuration
// whose system name would stand in every title.
struct root_secrets {
    // Must stay the first member: members are built in the order they are declared, and the two
    // paths below are made from it.
    temporary_directory vault;
    std::string log = vault / "secret.key";
    std::string configuration = vault / "secret.cfg";

    root_secrets()
    {
        call_fields out = outgoing_call(), in = incoming_call();
        // This name and the box name "Geheimbox" below both begin with "Geheim", so a search for
        // that one word finds either secret, in a row or in a title.
        out.system = in.system = "Geheimnis";
        // One call each way, so that whichever of the day's two reports was made from this log
        // would show the name.
        put_file(log, records({out, in}));
        put_file(configuration, "Geheimbox\nreports\nlogs\n");
        // Readable by root alone. The mailbox account can point at these files but could not read
        // them itself.
        fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(configuration, fs::perms::owner_read | fs::perms::owner_write);
    }
};

const std::string day_log = "IN1261218.ASC";
// The report expected when the day log is the file with two calls. The logs from put_all_logs hold
// one outgoing call, so a total of 2 proves that the linked file was read.
const std::string two_nachbarbox_days =
    plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows + nachbarbox_rows, "2");

// Gives every file of the mailbox, its links too, to `owner`.
void give_mailbox(const mailbox& box, uid_t owner)
{
    // lchown keeps root's secrets root's even where a link in the mailbox points at them, and the
    // iterator does not go into linked directories. The assertions return from this function only,
    // so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(lchown(box.root.path.c_str(), owner, owner), 0);
    for (const auto& entry : fs::recursive_directory_iterator(box.root.path))
        ASSERT_EQ(lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
}

// The mailbox account writes the call logs; root runs tabrik.
TEST(Tabrik, OnlyLinksOfRootAndOfTheRunningUserAreFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make links as another user";
    root_secrets secrets;
    const uid_t account = unprivileged_user;
    struct link_case {
        const char* what;
        std::function<void(const mailbox&)> plant;
        int status;
        std::string output;
        std::vector<std::string> written;
        bool unprivileged = false;
    };
    // A foreign link at the day log's name is a fault, even when it points at nothing, whereas an
    // absent log is merely skipped. In a chain each link counts: root's link to "hop" is refused
    // because "hop" is the account's. The last case has the account run the program itself, and
    // then its own link is followed.
    const link_case cases[] = {
        {"day log the account's link to root's secret",
         [&](const mailbox& b) { make_link(secrets.log, b.log(day_log), account); }, 1, "", year_and_month},
        {"day log in another letter case the account's link",
         [&](const mailbox& b) { make_link(secrets.log, b.log("in1261218.asc"), account); }, 1, "", year_and_month},
        {"day log the account's link to nothing",
         [&](const mailbox& b) { make_link("nowhere", b.log(day_log), account); }, 1, "", year_and_month},
        {"day log in another letter case the account's link to nothing",
         [&](const mailbox& b) { make_link("nowhere", b.log("in1261218.asc"), account); }, 1, "", year_and_month},
        {"day log root's link to the account's link to root's secret",
         [&](const mailbox& b) {
             make_link(secrets.log, b.log("hop"), account);
             make_link("hop", b.log(day_log), 0);
         },
         1, "", year_and_month},
        {"rufzahl.cfg the account's link to root's secret",
         [&](const mailbox& b) {
             fs::remove(b.root / "rufzahl.cfg");
             make_link(secrets.configuration, b.root / "rufzahl.cfg", account);
         },
         1, missing_configuration, {}},
        {"RUFZAHL.CFG the account's link to root's secret",
         [&](const mailbox& b) {
             fs::remove(b.root / "rufzahl.cfg");
             make_link(secrets.configuration, b.root / "RUFZAHL.CFG", account);
         },
         1, missing_configuration, {}},
        {"day log root's own link", [&](const mailbox& b) { make_link(b.root / "archive.log", b.log(day_log), 0); }, 6,
         "", all_kinds},
        {"day log the account's link, in the account's own run",
         [&](const mailbox& b) {
             make_link("../archive.log", b.log(day_log), account);
             give_mailbox(b, account);
         },
         6, "", all_kinds, true},
    };
    for (const link_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        // The name must be free before a case can put its link there. Cases that use another
        // letter case need it gone too, or the ordinary log would be found first.
        fs::remove(box.log(day_log));
        put_file(box.root / "archive.log", records({outgoing_call(), outgoing_call()}));
        put_old_reports(box);
        c.plant(box);
        auto before = box.files();
        program_setup setup(december_18_2026);
        setup.unprivileged = c.unprivileged;
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, c.output) << c.what;
        EXPECT_FALSE(reports_hold(box, "Geheim")) << c.what;
        // A refused configuration must leave the whole mailbox untouched. A refused day log still
        // lets the year and month reports through.
        if (c.written.empty())
            EXPECT_EQ(box.files(), before) << c.what;
        else
            expect_written(box, c.written, c.what);
        if (c.status == 6) {
            EXPECT_EQ(file_bytes(box.report("OUTD.ASC")), two_nachbarbox_days) << c.what;
        }
        EXPECT_TRUE(temporary_files(box).empty()) << c.what;
    }
}

// Checking a link and then opening its name again would leave a gap in which the name can change.
// The run must go on with what it checked, so the swap may not alter what it reads.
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
    fs::rename(configuration, box.root / "box.cfg");
    // Root's own relative link, which passes the check. It leads to the ordinary configuration, so
    // the run that is expected to succeed uses "Beispielbox" and the usual directories.
    make_link("box.cfg", configuration, 0);
    const std::string swapped_in = box.root / "swap";
    make_link(secrets.configuration, swapped_in, unprivileged_user);
    program_setup setup(december_18_2026);
    setup.preloads = {SHORTAGE_PRELOAD};
    // The preloaded library puts the first name in the place of the second while the program runs.
    // Both lie in the mailbox directory.
    setup.environment = {"SHORTAGE_SWAP_FROM=" + swapped_in, "SHORTAGE_SWAP_TO=" + configuration};
    program_result r = box.run(setup);
    // If the swap had not happened, the checks below would pass without having tested anything.
    ASSERT_EQ(fs::read_symlink(configuration), secrets.configuration) << "the link was not swapped";
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.output, "");
    EXPECT_FALSE(reports_hold(box, "Geheim"));
    EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"));
}

// A hard link needs no right to the file linked: the account may link a
// root-only file at a call log's name, or at rufzahl.cfg's, in its own
// directory.  A file of several names there is read only when it is the
// directory owner's.
TEST(Tabrik, HardLinksOfOthersAreRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the mailbox to another user";
    root_secrets secrets;
    const uid_t account = unprivileged_user;
    struct link_case {
        const char* what;
        std::function<void(const mailbox&)> plant;
        int status;
        std::string output;
        std::vector<std::string> written;
        bool account_owns_the_mailbox = true;
    };
    // Made as root and then given to the account. The file has two names and belongs to the owner
    // of the directory, which is what makes it acceptable.
    auto own_day_log = [&](const mailbox& b) {
        put_file(b.root / "archive.log", records({outgoing_call(), outgoing_call()}));
        ASSERT_EQ(chown((b.root / "archive.log").c_str(), account, account), 0);
        fs::create_hard_link(b.root / "archive.log", b.log(day_log));
    };
    // Having several names is not enough for a refusal, and neither is a foreign owner; both must
    // come together. Root's file with a single name in the account's directory is read, and so is
    // root's file with two names in root's own directory. A hard link needs both names on one
    // filesystem, so the vault and the mailbox have to share one.
    const link_case cases[] = {
        {"day log a hard link to root's secret",
         [&](const mailbox& b) { fs::create_hard_link(secrets.log, b.log(day_log)); }, 1, "", year_and_month},
        {"day log in another letter case a hard link to root's secret",
         [&](const mailbox& b) { fs::create_hard_link(secrets.log, b.log("in1261218.asc")); }, 1, "",
         year_and_month},
        {"rufzahl.cfg a hard link to root's secret",
         [&](const mailbox& b) {
             fs::remove(b.root / "rufzahl.cfg");
             fs::create_hard_link(secrets.configuration, b.root / "rufzahl.cfg");
         },
         1, missing_configuration, {}},
        {"day log the account's own file under a second name", own_day_log, 6, "", all_kinds},
        {"day log root's file of one name in the account's directory",
         [&](const mailbox& b) {
             put_file(b.log(day_log), records({outgoing_call(), outgoing_call()}));
             ASSERT_EQ(chown(b.log(day_log).c_str(), 0, 0), 0);
         },
         6, "", all_kinds},
        {"day log root's file under a second name in root's own directory",
         [&](const mailbox& b) {
             put_file(b.root / "archive.log", records({outgoing_call(), outgoing_call()}));
             fs::create_hard_link(b.root / "archive.log", b.log(day_log));
         },
         6, "", all_kinds, false},
    };
    for (const link_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        fs::remove(box.log(day_log));
        put_old_reports(box);
        // Before the plant and not after it: hard links share one owner, so handing the mailbox
        // over later would give root's secret to the account and spoil the case.
        if (c.account_owns_the_mailbox) {
            ASSERT_NO_FATAL_FAILURE(give_mailbox(box, account));
        }
        c.plant(box);
        auto before = box.files();
        program_result r = box.run();
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, c.output) << c.what;
        EXPECT_FALSE(reports_hold(box, "Geheim")) << c.what;
        if (c.written.empty())
            EXPECT_EQ(box.files(), before) << c.what;
        else
            expect_written(box, c.written, c.what);
        if (c.status == 6) {
            EXPECT_EQ(file_bytes(box.report("OUTD.ASC")), two_nachbarbox_days) << c.what;
        }
        EXPECT_TRUE(temporary_files(box).empty()) << c.what;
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
    const std::string vault_logs = secrets.vault / "logs";
    const std::string vault_reports = secrets.vault / "reports";
    fs::create_directory(vault_logs);
    fs::create_directory(vault_reports);
    // The secret log under all three names, so that following a link into this directory would
    // fill every report with "Geheimnis" and not just the day's.
    for (const char* name : {"IN126.ASC", "IN12612.ASC", "IN1261218.ASC"})
        fs::copy_file(secrets.log, vault_logs + "/" + name);
    // Bears the name of a real report, so a run led into this directory would overwrite it and
    // change the snapshot.
    put_file(vault_reports + "/OUTD.ASC", "root's own report");
    // Another user's report directory.
    temporary_directory victim;
    put_file(victim / "OUTD.ASC", "the victim's report");
    ASSERT_EQ(chown(victim.path.c_str(), other_user, other_user), 0);
    ASSERT_EQ(chown((victim / "OUTD.ASC").c_str(), other_user, other_user), 0);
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
        fs::rename(b.root / ("BOX/" + std::string(name)), b.root / ("BOX/" + std::string(name) + ".real"));
        make_link(target, b.root / ("BOX/" + std::string(name)), owner);
    };
    // The owner of the link decides, not the place it leads to. Root's link by way of the
    // account's link is refused even when it ends in the account's own log directory. Links that
    // root made are followed, relative or absolute, and so are the account's when the account runs
    // the program.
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
             make_link("logs.real", b.root / "BOX/hop", account);
             swap(b, "logs", "hop", 0);
         },
         1},
        {"BOX itself the account's link to a root-only directory, holding logs and reports",
         [&](const mailbox& b) {
             fs::rename(b.root / "BOX", b.root / "BOX.real");
             make_link(secrets.vault.path, b.root / "BOX", account);
         },
         1},
        {"BOX/logs and BOX/reports the operator's own links to the account's directories",
         [&](const mailbox& b) {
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
        // Comes before the plant, so that links made there for root stay root's.
        ASSERT_NO_FATAL_FAILURE(give_mailbox(box, account));
        fs::permissions(box.root.path, fs::perms::owner_all | fs::perms::others_exec);
        c.plant(box);
        // Three snapshots: the mailbox, the vault and the other user's directory. The last two
        // must not change in any case, successful or not.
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
        for (const auto& [name, bytes] : box.files())
            EXPECT_EQ(bytes.find("Geheim"), std::string::npos) << c.what << ": " << name;
        if (c.status == 1) {
            EXPECT_EQ(box.files(), before) << c.what;
        } else {
            // Both successful cases have moved the real report directory to reports.real, so that
            // is where the report must arrive through the link.
            EXPECT_EQ(file_bytes(box.root / "BOX/reports.real/OUTD.ASC"),
                      plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"))
                << c.what;
        }
    }
}

// Separates "the log is not there", which is skipped with status 6, from "it could not be found
// out or read", which ends the run with status 1.
TEST(Tabrik, ShortagesAndAMissingLogDirectoryFail)
{
    struct shortage_case {
        const char* what;
        // Prepares the mailbox; the environment of the preload, none for a run without it.
        std::function<std::vector<std::string>(const mailbox&)> make;
        int status;
        std::vector<std::string> written;
        const char* done = nullptr;  // a line the preload reports when it did what it was asked
    };
    // With the exact name gone, the log can only be found by listing the directory, and the
    // preload is asked to make that listing fail with the given error.
    auto day_log_only_in_lower_case = [](const mailbox& b, int error) {
        fs::rename(b.log(day_log), b.log("in1261218.asc"));
        return std::vector<std::string>{"SHORTAGE_OPENDIR_ERRNO=" + std::to_string(error)};
    };
    // ENOMEM and EMFILE leave open whether the log exists, so the run fails at the day. EACCES and
    // ENOENT count as no log: the day's two kinds keep their old reports and the other four are
    // written. A log directory that is absent or is a file fails before any report, while an empty
    // one is a normal run with nothing to do.
    const shortage_case cases[] = {
        {"listing the log directory: no memory",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, ENOMEM); }, 1, year_and_month},
        {"listing the log directory: no descriptor left",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, EMFILE); }, 1, year_and_month},
        {"listing the log directory: searchable, not listable",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, EACCES); }, 6,
         {"OUTY", "OUTM", "INY", "INM"}},
        // What says that the log is not there is no failure.
        {"listing the log directory: removed meanwhile",
         [&](const mailbox& b) { return day_log_only_in_lower_case(b, ENOENT); }, 6,
         {"OUTY", "OUTM", "INY", "INM"}},
        {"day log the operator's link through a file",
         [](const mailbox& b) {
             fs::remove(b.log(day_log));
             // /etc/passwd is a file, so nothing can lie below it and the path cannot lead to a
             // log.
             fs::create_symlink("/etc/passwd/x", b.log(day_log));
             return std::vector<std::string>{};
         },
         6, {"OUTY", "OUTM", "INY", "INM"}},
        {"day log in another letter case the operator's link through a file",
         [](const mailbox& b) {
             fs::remove(b.log(day_log));
             fs::create_symlink("/etc/passwd/x", b.log("in1261218.asc"));
             return std::vector<std::string>{};
         },
         6, {"OUTY", "OUTM", "INY", "INM"}},
        {"day log in another letter case the operator's looping link",
         [](const mailbox& b) {
             fs::remove(b.log(day_log));
             // A link to itself, found only while looking for other spellings, is passed over. At
             // the exact name such a loop ends the run with a fault, as the month's log in
             // fault_cases shows.
             fs::create_symlink("in1261218.asc", b.log("in1261218.asc"));
             return std::vector<std::string>{};
         },
         6, {"OUTY", "OUTM", "INY", "INM"}},
        {"day log cut short once both its kinds have it open",
         [](const mailbox& b) {
             // The count of 2 stands for OUTD and IND, which both read the day log. Neither may be
             // installed from a log that shrank while it was read, although OUTD comes earlier in
             // the order.
             return std::vector<std::string>{"SHORTAGE_CUT_FILE=" + b.log(day_log), "SHORTAGE_CUT_OPENS=2"};
         },
         1, year_and_month, "cut"},
        {"log directory not there",
         [](const mailbox& b) {
             put_file(b.root / "rufzahl.cfg", "Beispielbox\nreports\n/nonexistent/logs\n");
             return std::vector<std::string>{};
         },
         1, {}},
        {"log directory a file",
         [](const mailbox& b) {
             fs::remove_all(b.root / "logs");
             put_file(b.root / "logs", records({outgoing_call()}));
             return std::vector<std::string>{};
         },
         1, {}},
        {"log directory without call logs",
         [](const mailbox& b) {
             for (const auto& entry : fs::directory_iterator(b.root / "logs"))
                 fs::remove(entry.path());
             return std::vector<std::string>{};
         },
         6, {}},
    };
    for (const shortage_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        temporary_directory scratch;
        program_setup setup(december_18_2026);
        setup.environment = c.make(box);
        // An empty environment means that the case needs no preload and runs the program as it is.
        if (!setup.environment.empty()) {
            setup.preloads = {SHORTAGE_PRELOAD};
            // The / is applied before the +, so this appends the path of the report file to the
            // variable's name. The file lies outside the mailbox and does not disturb the checks
            // there.
            setup.environment.push_back("SHORTAGE_REPORT=" + scratch / "report");
        }
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        expect_written(box, c.written, c.what);
        EXPECT_TRUE(temporary_files(box).empty()) << c.what;
        if (c.done) {
            // The preload's own word that it acted. Without it a run that failed for some other
            // reason would pass for this one.
            EXPECT_NE(file_bytes(scratch / "report").find(c.done), std::string::npos) << c.what;
        }
    }
}

// Allocations fail from the Nth on, for every N of a run: the run ends with
// status 1 and the reports of the run so far, or completes.
TEST(Tabrik, AFailedAllocationEndsTheRunCleanly)
{
    // A sanitizer's runtime allocates for the program and for itself past the
    // preload, and does not survive its own allocations failing.
    if (SANITIZED_BUILD)
        GTEST_SKIP() << "the allocations of a sanitized build are the sanitizer's";
    temporary_directory scratch;
    const std::string report = scratch / "report";
    auto run_failing_from = [&](unsigned long first, const mailbox& box) {
        program_setup setup(december_18_2026);
        setup.preloads = {SHORTAGE_PRELOAD};
        setup.environment = {"SHORTAGE_MALLOC_FAIL_FROM=" + std::to_string(first), "SHORTAGE_REPORT=" + report};
        return box.run(setup);
    };
    mailbox clean;
    put_all_logs(clean, records({outgoing_call(), incoming_call()}));
    // 0 makes no allocation fail, so this run only counts. It has to come first, because the
    // number it reports is the end of the loop below.
    ASSERT_EQ(run_failing_from(0, clean).status, 6);
    unsigned long allocations = 0;
    ASSERT_EQ(std::sscanf(file_bytes(report).c_str(), "allocations %lu", &allocations), 1);
    ASSERT_NE(allocations, 0u) << "the preload saw no allocation";

    // One whole run in a new mailbox for every allocation, so the test takes longer as the program
    // allocates more.
    for (unsigned long first = 1; first <= allocations; ++first) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        program_result r = run_failing_from(first, box);
        std::string what = "allocations failing from " + std::to_string(first) + " of " + std::to_string(allocations);
        // Either status is allowed for any one allocation; what must hold is that the status
        // agrees with the reports found below.
        EXPECT_TRUE(r.status == 1 || r.status == 6) << what << ": status " << r.status;
        EXPECT_EQ(r.output, "") << what;
        std::size_t installed = 0;
        // Counts the new reports from the front and stops at the first old one. If OUTY and OUTM
        // are new and OUTD is not, it stays at 2, and expect_written then demands that the
        // remaining four are all old. A gap in the order is thereby a failure.
        while (installed < all_kinds.size() && has_new_report(box, all_kinds[installed]))
            ++installed;
        expect_written(box, std::vector<std::string>(all_kinds.begin(), all_kinds.begin() + installed), what);
        // Success may be claimed only when all six kinds were installed, so a failed allocation
        // cannot quietly drop a report.
        if (r.status == 6) {
            EXPECT_EQ(installed, all_kinds.size()) << what;
        }
        EXPECT_TRUE(temporary_files(box).empty()) << what;
    }
}

}  // namespace
