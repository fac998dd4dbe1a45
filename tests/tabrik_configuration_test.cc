// tabrik end to end: rufzahl.cfg: what is refused before any report is
// touched, junk, an empty configuration, the letter case of names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "expected_reports.h"
#include "mailbox.h"

namespace {

// The tests vary only rufzahl.cfg and the letter case of names, and judge tabrik by exit status,
// console output and the files it leaves. Where a run must change nothing, box.files() is taken
// after all preparation and compared after the run. Where reports are due, their bytes or
// has_new_report tell which call log was read. A configuration that is refused gives status 1, and
// one that is accepted gives 6 even if it leads to no call log.
TEST(Tabrik, RefusedConfigurationTouchesNothing)
{
    struct refusal_case {
        const char* what;
        std::string configuration;  // empty: no rufzahl.cfg at all, or `special` there
        std::string message;
        // Gets the path of rufzahl.cfg after the file has been removed and puts something else
        // there.
        std::function<void(const std::string&)> special = nullptr;
        bool output_closed = false;
    };
    const std::string long_setting = "\nSetting too long in RUFZAHL.CFG!\n";
    // The limit is 120 characters, which the system name of 121 passes by itself. The directories
    // have only 113 and 108, but with a slash and OUTY.ASC or IN1261218.ASC both come to 122, so
    // the names built from them count as well.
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
            // An empty string still gives the mailbox a file, an empty one, which would be a valid
            // configuration; it has to go for the file to be missing.
            fs::remove(box.root / "rufzahl.cfg");
            if (c.special)
                c.special(box.root / "rufzahl.cfg");
        }
        put_all_logs(box, records({outgoing_call(), incoming_call()}));
        put_old_reports(box);
        // A refused run must not even tidy up what an earlier one left, and this file would show
        // it.
        put_file(box.report("OUTY.$$1"), "left over");
        auto before = box.files();
        program_setup setup(december_18_2026);
        setup.output_closed = c.output_closed;
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.output, c.message) << c.what;
        EXPECT_EQ(box.files(), before) << c.what;
    }
}

TEST(Tabrik, ConfigurationEdges)
{
    // An empty configuration looks for call logs in the root directory, where
    // there are none; not in the current directory, where there are.
    mailbox empty("");
    // These logs lie where the program is started. Reading them would create reports and so change
    // the list of files compared below.
    put_file(empty.root / "IN1261218.ASC", records({outgoing_call()}));
    put_file(empty.root / "IN126.ASC", records({outgoing_call()}));
    auto before = empty.files();
    program_result r = empty.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(empty.files(), before);

    // Letter case of the configuration's name and of a call log's does not matter.
    mailbox box;
    fs::rename(box.root / "rufzahl.cfg", box.root / "RUFZAHL.CFG");
    // Only the day's log exists, so OUTD is written from it and OUTY is not.
    put_file(box.log("in1261218.asc"), records({outgoing_call()}));
    r = box.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(file_bytes(box.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows, "1"));
    EXPECT_FALSE(fs::exists(box.report("OUTY.ASC")));

    // Among names in other cases only regular files count, however they sort.
    mailbox several;
    fs::create_directory(several.log("IN1261218.AsC"));
    fs::create_symlink("nowhere", several.log("IN1261218.Asc"));
    put_file(several.log("in1261218.asc"), records({outgoing_call()}));
    // Two calls here against one in the other file tell which was read. The report must show two:
    // iN sorts before in, so this is the first regular file in byte order.
    put_file(several.log("iN1261218.ASC"), records({outgoing_call(), outgoing_call()}));
    r = several.run();
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(file_bytes(several.report("OUTD.ASC")),
              plain_report("         Ausgehende Anrufe der Beispielbox am 18.12.26", nachbarbox_rows + nachbarbox_rows,
                           "2"));
}

TEST(Tabrik, JunkConfiguration)
{
    std::string junk;
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i) {
        // A fixed seed gives the same junk on every run, with unsigned arithmetic wrapping around.
        // The high byte is used because the low bits of such a generator repeat quickly; with 32
        // bits the first state is 3554416254 and gives byte 211.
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
    // The logs are needed to show that the three settings before the long token took effect: all
    // six kinds must be new.
    put_all_logs(box, records({outgoing_call(), incoming_call()}));
    EXPECT_EQ(box.run().status, 6);
    for (const char* name : report_names)
        EXPECT_TRUE(has_new_report(box, name)) << name;
}

}  // namespace
