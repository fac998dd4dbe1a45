// tabrik end to end: the built program on a mailbox in a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "call_record_builder.h"
#include "report_text.h"
#include "run_program.h"
#include "temporary_directory.h"

namespace fs = std::filesystem;

namespace {

const std::time_t december_18_2026 = noon_utc(2026, 12, 18);

const char missing_configuration[] = "\nUnable to open RUFZAHL.CFG in current directory!\n";

// A mailbox: rufzahl.cfg, a log directory and a report directory.
struct mailbox {
    temporary_directory root;

    mailbox(const std::string& configuration = "Beispielbox\nreports\nlogs\n")
    {
        put_file(root / "rufzahl.cfg", configuration);
        fs::create_directory(root / "reports");
        fs::create_directory(root / "logs");
    }

    std::string log(const std::string& name) const { return root / ("logs/" + name); }
    std::string report(const std::string& name) const { return root / ("reports/" + name); }

    program_result run(const std::vector<std::string>& args = {}, std::time_t now = december_18_2026,
                       const std::vector<std::string>& environment = {}) const
    {
        return run_program(TABRIK_PROGRAM, root.path, program_setup(now, args, environment));
    }

    /// Every file below the mailbox with its content.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(root.path)) {
            std::string name = fs::relative(entry.path(), root.path).string();
            all[name] = entry.is_directory() ? "<directory>" : file_bytes(entry.path().string());
        }
        return all;
    }
};

const char* const report_names[] = {"OUTY", "OUTM", "OUTD", "INY", "INM", "IND"};

// Puts an old report pair in place, to see whether a run keeps it.
void put_old_reports(const mailbox& box)
{
    for (const char* name : report_names) {
        put_file(box.report(std::string(name) + ".ASC"), std::string("old plain ") + name);
        put_file(box.report(std::string(name) + ".ANS"), std::string("old coloured ") + name);
    }
}

bool has_old_report(const mailbox& box, const std::string& name)
{
    return file_bytes(box.report(name + ".ASC")) == "old plain " + name &&
           file_bytes(box.report(name + ".ANS")) == "old coloured " + name;
}

bool has_new_report(const mailbox& box, const std::string& name)
{
    std::string plain = file_bytes(box.report(name + ".ASC"));
    std::string coloured = file_bytes(box.report(name + ".ANS"));
    const std::string end = "               TABRIK Anrufstatistik 1.0 \r\n\r\n";
    const std::string coloured_end = "\033[4;37m               TABRIK Anrufstatistik 1.0 \033[1;37m\r\n\r\n";
    return plain.size() > end.size() && plain.compare(plain.size() - end.size(), end.size(), end) == 0 &&
           coloured.size() > coloured_end.size() &&
           coloured.compare(coloured.size() - coloured_end.size(), coloured_end.size(), coloured_end) == 0;
}

std::vector<std::string> temporary_files(const mailbox& box)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(box.root / "reports")) {
        std::string name = entry.path().filename().string();
        if (name.find(".$$") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

std::string records(const std::vector<call_fields>& calls)
{
    std::string bytes;
    for (const call_fields& c : calls)
        bytes += make_call_record(c);
    return bytes;
}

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

void put_all_logs(const mailbox& box, const std::string& bytes)
{
    for (const char* name : {"IN126.ASC", "IN12612.ASC", "IN1261218.ASC"})
        put_file(box.log(name), bytes);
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

TEST(Tabrik, FaultsKeepThePreviousReports)
{
    struct fault_case {
        const char* what;
        void (*make)(const mailbox&);
        std::vector<std::string> installed;  // new reports before the fault
        std::vector<std::string> left;       // temporary files that stay
    };
    const fault_case cases[] = {
        {"coloured temporary file blocked",
         [](const mailbox& b) { fs::create_directory(b.report("OUTM.$$2")); },
         {"OUTY"}, {"OUTM.$$1", "OUTM.$$2"}},
        {"plain temporary file blocked",
         [](const mailbox& b) { fs::create_directory(b.report("OUTY.$$1")); },
         {}, {"OUTY.$$1"}},
        {"disk full on the plain report",
         [](const mailbox& b) { fs::create_symlink("/dev/full", b.report("OUTD.$$1")); },
         {"OUTY", "OUTM"}, {}},
        {"disk full on the coloured report",
         [](const mailbox& b) { fs::create_symlink("/dev/full", b.report("INY.$$2")); },
         {"OUTY", "OUTM", "OUTD"}, {}},
        {"call log unreadable",
         [](const mailbox& b) {
             fs::remove(b.log("IN12612.ASC"));
             fs::create_directory(b.log("IN12612.ASC"));
         },
         {"OUTY"}, {}},
        {"final name a directory",
         [](const mailbox& b) {
             fs::remove(b.report("OUTD.ANS"));
             fs::create_directories(b.report("OUTD.ANS/inside"));
         },
         {"OUTY", "OUTM"}, {"OUTD.$$2"}},
    };
    for (const fault_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        c.make(box);
        program_result r = box.run();
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        for (const char* name : report_names) {
            bool installed = std::find(c.installed.begin(), c.installed.end(), name) != c.installed.end();
            if (installed)
                EXPECT_TRUE(has_new_report(box, name)) << c.what << ": " << name;
            else if (std::string(c.what) == "final name a directory" && std::string(name) == "OUTD")
                EXPECT_TRUE(fs::is_directory(box.report("OUTD.ANS"))) << c.what;
            else
                EXPECT_TRUE(has_old_report(box, name)) << c.what << ": " << name;
        }
        std::vector<std::string> left = temporary_files(box);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << c.what;
    }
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
