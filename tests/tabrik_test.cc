// tabrik end to end: the built program on a mailbox in a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "call_record_builder.h"
#include "mailbox.h"
#include "report_text.h"
#include "run_program.h"
#include "temporary_directory.h"

namespace fs = std::filesystem;

namespace {

const char missing_configuration[] = "\nUnable to open RUFZAHL.CFG in current directory!\n";

call_fields outgoing_call()
{
    return call_fields{};
}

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

call_fields neither_call()
{
    call_fields c;
    c.system = "Nobody";
    c.direction = 3;
    return c;
}

const std::string plain_heads =
    "│      Datum │ System                       │ Baud  │ empfangen  │  gesendet  │\n"
    "│ Line  Zeit │ Ort                          │ Dauer │              Nodenummer │\n";
const std::string plain_divider =
    "├─────────────────────────────────────────────────────────────────────────────┤\n";
const std::string plain_foot =
    "├─────────────────────────────────────────────────────────────────────────────┤\n"
    "│                           Gesamtzahl Anrufe: %-10s                     │\n"
    "└─────────────────────────────────────────────────────────────────────────────┘\n"
    "               TABRIK Anrufstatistik 1.0 \n"
    "\n";

// A plain report of `title` with the given call rows (each a divider and two rows) and count.
std::string plain_report(const std::string& title, const std::string& calls, const std::string& count)
{
    std::string foot = plain_foot;
    foot.replace(foot.find("%-10s"), 5, count + std::string(10 - count.size(), ' '));
    return report_bytes("\033[2J\n" + title + "\n\n" + plain_heads + calls + foot);
}

const std::string nachbarbox_rows = plain_divider +
    "│ 07.05.1997 │ Nachbarbox                   │ 28800 │      48213 │       1022 │\n"
    "│   1  23:41 │ Musterstadt                  │   312 │               2:240/5.0 │\n";
const std::string meier_rows = plain_divider +
    "│ 18.12.2026 │ Hans Meier                   │ 14400 │       1200 │     345678 │\n"
    "│   2  08:05 │ Dorfen                       │    95 │      User at 14400 Baud │\n";

TEST(Tabrik, WritesAllSixKinds)
{
    mailbox box;
    call_fields local = incoming_call();
    local.net = 0;
    local.system = "Sysop";
    local.location = "";
    put_file(box.log("IN126.ASC"), records({outgoing_call(), incoming_call(), neither_call(), outgoing_call()}));
    put_file(box.log("IN12612.ASC"), records({incoming_call(), neither_call()}));
    put_file(box.log("IN1261218.ASC"), records({incoming_call(), outgoing_call(), local}) + "partial");

    program_result r = box.run();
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

    EXPECT_EQ(file_bytes(box.report("IND.ANS")), report_bytes(
        "\033[2J\n"
        "       Eingehende Anrufe bei der Beispielbox am 18.12.26\n"
        "\n"
        "\033[1;37m│\033[1;34m      Datum \033[1;37m│ \033[1;33mSystem                       \033[1;37m│ "
        "\033[1;32mBaud  \033[1;37m│ \033[1;32mempfangen  \033[1;37m│  \033[1;31mgesendet  \033[1;37m│\n"
        "\033[1;37m│\033[1;36m Line  \033[1;35mZeit \033[1;37m│ \033[1;34mOrt                          \033[1;37m│ "
        "\033[1;32mDauer \033[1;37m│              \033[1;33mNodenummer \033[1;37m│\n"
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
        "\033[1;37m└─────────────────────────────────────────────────────────────────────────────┘\n"
        "\033[4;37m               TABRIK Anrufstatistik 1.0 \033[1;37m\n"
        "\n"));

    for (const char* name : report_names)
        EXPECT_TRUE(has_new_report(box, name)) << name;
    EXPECT_TRUE(temporary_files(box).empty());
}

TEST(Tabrik, OptionsSuppressYearAndMonth)
{
    struct option_case {
        std::vector<std::string> args;
        std::vector<std::string> written;
    };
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
        put_old_reports(box);
        program_result r = box.run(c.args);
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(r.output, "");
        for (const char* name : report_names) {
            bool written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            EXPECT_EQ(has_new_report(box, name), written) << name << " with " << c.args.size() << " args";
            EXPECT_EQ(has_old_report(box, name), !written) << name;
        }
    }
}

TEST(Tabrik, RefusedConfigurationTouchesNothing)
{
    struct refusal_case {
        const char* what;
        std::string configuration;  // empty: no rufzahl.cfg at all
        std::string message;
    };
    const std::string long_setting = "\nSetting too long in RUFZAHL.CFG!\n";
    const refusal_case cases[] = {
        {"no configuration", "", missing_configuration},
        {"long system name", std::string(121, 'S') + " reports logs", long_setting},
        {"long report directory", "Box reports/" + std::string(105, 'r') + " logs", long_setting},
        {"long log directory", "Box reports logs/" + std::string(103, 'l'), long_setting},
    };
    for (const refusal_case& c : cases) {
        mailbox box(c.configuration);
        if (c.configuration.empty())
            fs::remove(box.root / "rufzahl.cfg");
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        put_file(box.report("OUTY.$$1"), "left over");
        auto before = box.files();
        program_result r = box.run();
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.output, c.message) << c.what;
        EXPECT_EQ(box.files(), before) << c.what;
    }
}

TEST(Tabrik, ConfigurationEdges)
{
    // An empty configuration looks for call logs in the root directory, where there are none.
    mailbox empty("");
    auto before = empty.files();
    program_result r = empty.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(empty.files(), before);

    // Letter case of the configuration's name and of a call log's does not matter.
    mailbox box;
    fs::rename(box.root / "rufzahl.cfg", box.root / "RUFZAHL.CFG");
    put_file(box.log("in1261218.asc"), records({outgoing_call()}));
    r = box.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"));
    EXPECT_FALSE(fs::exists(box.report("OUTY.ASC")));
}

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
    std::string what;
    std::function<void(const mailbox&)> make;
    int failing_kind;
    std::vector<std::string> left;  // temporary names that stay
    bool unprivileged = false;
};

std::vector<fault_case> fault_cases()
{
    std::vector<fault_case> cases;
    for (int kind = 1; kind <= 6; ++kind) {
        for (const char* suffix : {".$$1", ".$$2"}) {
            std::string name = report_names[kind - 1] + std::string(suffix);
            cases.push_back({"disk full on " + name,
                             [name](const mailbox& b) { fs::create_symlink("/dev/full", b.report(name)); }, kind,
                             {}});
        }
    }
    cases.push_back({"coloured temporary file blocked",
                     [](const mailbox& b) { fs::create_directory(b.report("OUTM.$$2")); }, 2,
                     {"OUTM.$$1", "OUTM.$$2"}});
    cases.push_back({"plain temporary file blocked",
                     [](const mailbox& b) { fs::create_directory(b.report("OUTY.$$1")); }, 1, {"OUTY.$$1"}});
    cases.push_back({"call log unreadable",
                     [](const mailbox& b) {
                         fs::remove(b.log("IN12612.ASC"));
                         fs::create_directory(b.log("IN12612.ASC"));
                     },
                     2, {}});
    cases.push_back({"report directory unwritable",
                     [](const mailbox& b) {
                         fs::permissions(b.root.path, fs::perms::owner_all | fs::perms::group_read |
                                                          fs::perms::group_exec | fs::perms::others_read |
                                                          fs::perms::others_exec);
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
        c.make(box);
        program_setup setup(december_18_2026);
        setup.unprivileged = c.unprivileged;
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        for (int kind = 1; kind <= 6; ++kind) {
            const char* name = report_names[kind - 1];
            if (kind < c.failing_kind)
                EXPECT_TRUE(has_new_report(box, name)) << c.what << ": " << name;
            else
                EXPECT_TRUE(has_old_report(box, name)) << c.what << ": " << name;
        }
        std::vector<std::string> left = temporary_files(box);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << c.what;
    }
}

TEST(Tabrik, RenameThatKeepsFailing)
{
    // A final name that is a directory with something in it cannot be replaced.
    mailbox box;
    put_all_logs(box, records({outgoing_call(), incoming_call()}));
    put_old_reports(box);
    fs::remove(box.report("OUTD.ANS"));
    fs::create_directories(box.report("OUTD.ANS/inside"));
    program_result r = box.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_new_report(box, "OUTY"));
    EXPECT_TRUE(has_new_report(box, "OUTM"));
    EXPECT_NE(file_bytes(box.report("OUTD.ASC")), "old plain OUTD");
    EXPECT_TRUE(fs::is_directory(box.report("OUTD.ANS/inside")));
    EXPECT_TRUE(has_old_report(box, "INY"));
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{"OUTD.$$2"});
}

TEST(Tabrik, JunkConfiguration)
{
    std::string junk;
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        junk += static_cast<char>(state >> 24);
    }
    const std::string ten_megabytes(10 << 20, 'x');

    struct junk_case {
        const char* what;
        std::string configuration;
        int status;
        std::string output;
    };
    const junk_case cases[] = {
        {"binary junk", junk, 6, ""},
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

TEST(Tabrik, MissingReportDirectory)
{
    mailbox box;
    fs::remove(box.root / "reports");
    put_file(box.log("IN1261218.ASC"), records({outgoing_call()}));
    EXPECT_EQ(box.run().status, 1);

    mailbox no_logs;
    fs::remove(no_logs.root / "reports");
    EXPECT_EQ(no_logs.run().status, 6);
}

}  // namespace
