// What tabrik tells the system log: one line that names the cause of every
// failed run, a line when it waits, a line for the call logs it did not find,
// and nothing after a complete run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "captured_log.h"
#include "long_run.h"
#include "mailbox.h"

namespace {

// One way to make a run fail and what must then be seen. The loop below calls set_up on a mailbox
// that already holds the old reports, before it prepares the log and lists the files, so whatever
// set_up plants belongs to the state that the run may have to leave alone.
struct cause_case {
    const char* what;
    std::function<void(mailbox&, program_setup&)> set_up;
    int status;
    const char* priority;              // of the one line that must name the cause
    // Must not be empty, since the loop reads the last one: if that holds "no report touched", the
    // mailbox's files must also be the same before and after the run.
    std::vector<std::string> words;    // each of which that line must hold
    // Compared for equality, so the default demands a run that prints nothing.
    const char* console = "";          // all the run may print
    // Without root such a case is skipped, not failed, as chown and lchown to another user would
    // be refused.
    bool needs_root = false;           // to give a file to another user
};

// Runs the program once for each row of a table, in a mailbox of its own. A new cause needs only a
// new row, whose set_up should break one thing and leave the rest fit to run; otherwise another
// failure may come first and be the one logged.
TEST(SystemLog, EveryFailedRunNamesItsCause)
{
    const std::string small = records({call_fields{}, call_fields{}});
    // Holds its own copy of the records. The set_up functions below capture this lambda by
    // reference, which holds good because they are called only within this test.
    const auto with_logs = [small](mailbox& b) { put_all_logs(b, small); };
    std::vector<cause_case> cases = {
        {"no rufzahl.cfg", [](mailbox& b, program_setup&) { fs::remove(b.root / "rufzahl.cfg"); }, 1, "err",
         {"rufzahl.cfg: cannot open: No such file or directory; no report touched"}, missing_configuration_text},
        {"a setting too long",
         [](mailbox& b, program_setup&) { put_file(b.root / "rufzahl.cfg", "Box " + std::string(130, 'r') + " l"); },
         1, "err", {"a setting or name longer than 120 characters; no report touched"},
         "\nSetting too long in RUFZAHL.CFG!\n"},
        // A date beyond what the calendar can hold, as for a clock set wildly wrong.
        {"a clock that cannot be read",
         [&](mailbox& b, program_setup& s) {
             with_logs(b);
             s.preloads.push_back(SHORTAGE_PRELOAD);
             // The error travels as its number in the environment. The expected words are the C
             // library's text for EOVERFLOW.
             s.environment.push_back("SHORTAGE_CLOCK_ERRNO=" + std::to_string(EOVERFLOW));
         },
         1, "err", {"cannot read the clock: Value too large for defined data type; no report touched"}},
        {"no log directory",
         [](mailbox& b, program_setup&) { put_file(b.root / "rufzahl.cfg", "Box reports /nonexistent/logs"); }, 1,
         "err", {"/nonexistent/logs/: cannot find the log directory: No such file or directory; no report touched"}},
        {"no report directory",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             // Takes the old reports with it. The call logs stay, so the directory is the one
             // thing amiss.
             fs::remove_all(b.report(""));
         },
         1, "err", {"reports/: cannot open the report directory: No such file or directory; OUTY and later reports kept"}},
        {"a full disk",
         [&](mailbox& b, program_setup& s) {
             with_logs(b);
             // A write past a process's file size limit fails with EFBIG, "File too large", which
             // needs no disk that is really full. The expected words stop at "$$" and go on at the
             // colon, which leaves open which of the temporary files of OUTY hits the limit.
             s.file_size_limit = 1000;
         },
         1, "err", {"reports/OUTY.$$", ": cannot write: File too large; OUTY and later reports kept"}},
        {"the month's call log a FIFO",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             // mkfifo fails with EEXIST where a name is taken, so the regular log has to go first.
             fs::remove(b.log("IN12612.ASC"));
             // A failed ASSERT returns from this lambda only: the failure is recorded, but the
             // loop still goes on to run the program.
             ASSERT_EQ(mkfifo(b.log("IN12612.ASC").c_str(), 0644), 0);
         },
         1, "err", {"logs/IN12612.ASC: cannot open: not a regular file (a FIFO); OUTM and later reports kept"}},
        {"a directory planted at a temporary name",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             // The directory inside keeps the planted one from being empty, so neither unlink nor
             // rmdir can clear the name.
             fs::create_directories(b.report("OUTD.$$2/inside"));
         },
         1, "err", {"reports/OUTD.$$2: cannot create: File exists; OUTD and later reports kept"}},
        {"a rename that keeps failing",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::remove(b.report("OUTD.ANS"));
             // A file cannot be renamed over a directory, and this one is not empty either. The
             // system's reason is left out of the expected words, which end at the colon and go on
             // with the kinds that are kept.
             fs::create_directories(b.report("OUTD.ANS/inside"));
         },
         1, "err", {"reports/OUTD.$$2: cannot rename over its final name: ", "INY and later reports kept"}},
        // What is kept names the next kind of this run, not of the table.
        {"a rename that keeps failing, the monthly reports suppressed",
         [&](mailbox& b, program_setup& s) {
             with_logs(b);
             // Without -m the kind after OUTY would be OUTM, as in the FIFO case above; with it
             // the line must say OUTD.
             s.args = {"-m"};
             fs::remove(b.report("OUTY.ANS"));
             fs::create_directories(b.report("OUTY.ANS/inside"));
         },
         1, "err", {"reports/OUTY.$$2: cannot rename over its final name: ", "stays, OUTD and later reports kept"}},
        {"a report replaced before its rename",
         [&](mailbox& b, program_setup& s) {
             with_logs(b);
             // The hook is given the temporary name, IND.$$1, while the log line must give the
             // final one, IND.ASC.
             s.environment.push_back("TABRIK_RENAME_HOOK=IND.$$1");
             s.environment.push_back("TABRIK_RENAME_ACT=fifo");
             s.preloads.push_back(RENAME_HOOK_PRELOAD);
         },
         1, "err", {"reports/IND.ASC: cannot rename over its final name: another file stands there after the rename"}},
        {"a lock file of a symbolic link",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             // The link leads to an existing regular file, so a check that followed it would find
             // nothing wrong with the type. The expected words demand that the link itself is
             // seen.
             fs::create_symlink("/etc/passwd", b.report("tabrik.lock"));
         },
         1, "err", {"reports/tabrik.lock: cannot lock: not a regular file (a symbolic link); OUTY and later"}},
        {"a report directory with control bytes in its name",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             // ESC and DEL each turn into one question mark, while the printable "[2J" between
             // them stays: "re?[2J?ports/". No directory of that name is made, which is what fails
             // the run.
             put_file(b.root / "rufzahl.cfg", "Box re\x1b[2J\x7fports logs");
         },
         1, "err", {"re?[2J?ports/: cannot open the report directory"}},
        // CSI and NEL raw and in UTF-8; the C1 range in the UTF-8 of ß and Ü is no control.
        {"a report directory with C1 controls in its name",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             // The literal is split after \x9b because a hex escape takes in all hex digits that
             // follow, here the 2. A control of two bytes such as \xc2\x9b yields one question
             // mark, not two: raw 9b, c2 9b, c2 85 and raw 85 give the four in "?2Jr?2Je?p?o".
             put_file(b.root / "rufzahl.cfg", "Box \x9b" "2Jr\xc2\x9b" "2Je\xc2\x85p\x85o\xc3\x9f\xc3\x9c logs");
         },
         1, "err", {"?2Jr?2Je?p?o\xc3\x9f\xc3\x9c/: cannot open the report directory"}},
        {"a log directory that is another user's symbolic link",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::rename(b.log(""), b.root / "real-logs");
             fs::create_directory_symlink("real-logs", b.root / "logs");
             // lchown changes the owner of the link itself; chown would follow it and change
             // real-logs instead.
             ASSERT_EQ(lchown((b.root / "logs").c_str(), unprivileged_user, unprivileged_group), 0);
         },
         1, "err",
         {"logs/: cannot find the log directory: a symbolic link of another user, not followed; no report touched"},
         "", true},
        {"a call log that those who may write its directory may not read",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::permissions(b.log("IN126.ASC"), fs::perms::owner_read | fs::perms::owner_write);
             // The file is left readable by its owner alone, while its directory now belongs to
             // the unprivileged user, who can therefore plant names there but not read this log.
             ASSERT_EQ(chown(b.log("").c_str(), unprivileged_user, unprivileged_group), 0);
         },
         1, "err",
         {"logs/IN126.ASC: cannot open: a file that those who may write its directory may not read, not read; "
          "OUTY and later reports kept"},
         "", true},
        {"a lock file others may read",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             put_file(b.report("tabrik.lock"), "");
             // Sets the whole mode, 0604, whatever mode the file was created with.
             fs::permissions(b.report("tabrik.lock"), fs::perms::owner_read | fs::perms::owner_write |
                                                          fs::perms::others_read);
         },
         1, "err",
         {"reports/tabrik.lock: cannot lock: open to more than those who may write the directory; OUTY and later"}},
        {"a lock file of two names",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             put_file(b.root / "other", "");
             // With mode 0600 the permissions give no ground for refusal, which leaves the second
             // name as the only one.
             fs::permissions(b.root / "other", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_hard_link(b.root / "other", b.report("tabrik.lock"));
         },
         1, "err", {"reports/tabrik.lock: cannot lock: has other names too (hard links); OUTY and later"}},
    };
    for (cause_case& c : cases) {
        // The effective user counts here, as that is what the system checks when a file's owner is
        // changed.
        if (c.needs_root && geteuid() != 0)
            continue;
        mailbox box;
        put_old_reports(box);
        program_setup setup(december_18_2026);
        c.set_up(box, setup);
        captured_log log;
        log.prepare(setup);
        // Listed only after set_up, or the case's own changes would look like the run's.
        auto before = box.files();
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, c.console) << c.what;
        if (std::string(c.words.back()).find("no report touched") != std::string::npos) {
            EXPECT_EQ(box.files(), before) << c.what;
        }
        std::vector<std::string> errors = log.lines("err");
        // The check guards errors[0] below. As an ASSERT it ends the whole test, so the rows after
        // a failing one are not run.
        ASSERT_EQ(errors.size(), 1u) << c.what << ": exactly one line names the cause:\n" << log.all();
        // Each word is looked for on its own, so that parts that vary may stand between them;
        // their order is not checked.
        for (const std::string& word : c.words)
            EXPECT_NE(errors[0].find(word), std::string::npos) << c.what << ": \"" << errors[0] << "\" lacks " << word;
        // Notices beside the cause are allowed, but no more than two.
        EXPECT_LE(log.lines("notice").size(), 2u) << c.what;
    }
}

// Stops a run in the middle of a report and reads its log only once the process has ended, when
// the line about the cause must be there and the temporary files must be gone.
TEST(SystemLog, ASignalIsLoggedAfterTheCleanUp)
{
    mailbox box;
    put_all_logs(box, long_log());
    put_old_reports(box);
    program_setup setup(december_18_2026);
    captured_log log;
    log.prepare(setup);
    pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, setup);
    int status = -1;
    // A temporary file that has grown to 1 MiB (1 << 20 bytes) shows that the run is well into its
    // writing, so the signal finds something to clean up. The log made by long_log() has to be
    // long enough for that.
    ASSERT_TRUE(wait_for_size(box.report("OUTM.$$2"), 1 << 20, pid, status));
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_program(pid), 1);
    std::vector<std::string> errors = log.lines("err");
    ASSERT_EQ(errors.size(), 1u) << log.all();
    // "OUT" fits OUTY, OUTM and OUTD alike, since the run goes on between the size check and the
    // signal.
    EXPECT_NE(errors[0].find("ended by SIGTERM while writing OUT"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("; temporary files removed"), std::string::npos) << errors[0];
    EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
}

// First a run with all its logs, which must leave the log empty, then runs that lack some of them.
// A missing call log is no failure: the status stays 6 and the line is a notice, not an err.
TEST(SystemLog, ACompleteRunLogsOnlyWhatItDidNotFind)
{
    {
        // Every call log there, the year's too: not a line.
        mailbox box;
        put_all_logs(box, records({call_fields{}}));
        program_setup setup(december_18_2026);
        captured_log log;
        log.prepare(setup);
        EXPECT_EQ(box.run(setup).status, 6);
        EXPECT_EQ(log.every_line(), std::vector<std::string>{});
    }
    // The notices of a case count only when it has args; for a case without them the loop puts
    // together the expected line itself.
    struct quiet_case {
        const char* what;
        bool day_log;
        std::vector<std::string> args;
        std::vector<std::string> notices;
    };
    const quiet_case cases[] = {
        {"every call log there", true, {}, {}},
        {"no day log", false, {}, {"no call log logs/IN1261218.ASC; OUTD and IND not written"}},
        {"no day log, yearly and monthly kinds suppressed", false, {"-j", "-m"},
         {"no call log logs/IN1261218.ASC; OUTD and IND not written"}},
    };
    for (const quiet_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({call_fields{}}));
        if (!c.day_log)
            fs::remove(box.log("IN1261218.ASC"));
        // Missing in each case of this loop, whatever day_log says.
        fs::remove(box.log("IN126.ASC"));
        program_setup setup(december_18_2026, c.args);
        captured_log log;
        log.prepare(setup);
        EXPECT_EQ(box.run(setup).status, 6) << c.what;
        std::vector<std::string> notices = log.lines("notice");
        std::vector<std::string> expected = c.notices;
        // The year's log is missing too unless -j suppresses its kinds.
        if (c.args.empty())
            expected = {c.day_log ? "no call log logs/IN126.ASC; OUTY and INY not written"
                                  : "no call log logs/IN126.ASC, logs/IN1261218.ASC; OUTY, OUTD, INY and IND not written"};
        EXPECT_EQ(notices, expected) << c.what;
        EXPECT_EQ(log.lines("err"), std::vector<std::string>{}) << c.what;
    }
}

// The test itself holds the lock that the program wants, watches for the notice, then lets go and
// expects the run to complete as if nothing had been in its way.
TEST(SystemLog, AWaitIsLogged)
{
    mailbox box;
    put_all_logs(box, records({call_fields{}}));
    // This first run leaves the lock file behind, which the open below needs, as it does not
    // create one.
    ASSERT_EQ(box.run().status, 6);
    // O_CLOEXEC matters: a flock belongs to the open file, so a copy of the descriptor inherited
    // by the program would keep the lock alive after close(held), and the run would wait for
    // itself.
    int held = open(box.report("tabrik.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    program_setup setup(december_18_2026);
    captured_log log;
    log.prepare(setup);
    pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, setup);
    // The notice is there while the run still waits: the lock is held until it is.
    EXPECT_TRUE(wait_until_blocked(pid)) << "the run does not wait for the lock";
    // A run that has ended without a notice leaves the loop too and fails the comparison below,
    // instead of spinning here.
    while (log.lines("notice").empty() && !has_ended(pid))
        std::this_thread::yield();
    EXPECT_EQ(log.lines("notice"), std::vector<std::string>{"waiting for another run's lock reports/tabrik.lock"});
    // Closing the only descriptor of this open file releases the lock.
    close(held);
    EXPECT_EQ(wait_program(pid), 6);
    EXPECT_EQ(log.lines("err"), std::vector<std::string>{});
}

// Directory names come from rufzahl.cfg: no control byte of theirs reaches
// the log, in any line.  One run waits for the lock, misses the year's log and
// fails at the last kind, so that it writes every kind of line, in the order
// of the events: the wait, then the missing log, then the cause.
TEST(SystemLog, EveryLineShowsControlBytesAsQuestionMarks)
{
    // The bytes 1b, 7f and 01 must each come out as one question mark: "re?[2Jports" and "lo?gs?".
    const std::string reports = "re\x1b[2Jports", logs = "lo\x7fgs\x01";
    mailbox box("Box " + reports + " " + logs + "\n");
    fs::create_directory(box.root / reports);
    fs::create_directory(box.root / logs);
    // The year's log, IN126.ASC, is left out on purpose to bring about the second expected line.
    for (const char* name : {"IN12612.ASC", "IN1261218.ASC"})
        put_file(box.root / (logs + "/" + name), records({call_fields{}}));
    // Blocks a temporary name of IND, the last kind, so the run fails only after it has waited and
    // looked for its logs.
    fs::create_directories(box.root / (reports + "/IND.$$2/inside"));
    put_file(box.root / (reports + "/tabrik.lock"), "");
    // No earlier run has made the lock file here. It gets mode 0600 because one that others may
    // read is refused, which would end the run before it waits.
    fs::permissions(box.root / (reports + "/tabrik.lock"), fs::perms::owner_read | fs::perms::owner_write);
    int held = open((box.root / (reports + "/tabrik.lock")).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    program_setup setup(december_18_2026);
    captured_log log;
    log.prepare(setup);
    pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, setup);
    EXPECT_TRUE(wait_until_blocked(pid));
    close(held);
    EXPECT_EQ(wait_program(pid), 1);
    // Whole lines with priority and name, compared in order. IND is the last kind, so its line
    // says "IND reports kept" without "and later".
    const std::vector<std::string> expected = {
        "notice tabrik waiting for another run's lock re?[2Jports/tabrik.lock",
        "notice tabrik no call log lo?gs?/IN126.ASC; OUTY and INY not written",
        "err tabrik re?[2Jports/IND.$$2: cannot create: File exists; IND reports kept",
    };
    EXPECT_EQ(log.every_line(), expected);
}

// The same method for the other program: each case prepares a directory of its own, and the whole
// captured log is compared, so an extra line of any priority fails it too.
TEST(SystemLog, EnvdateNamesWhyItCouldNotWriteTheBatchFile)
{
    struct batch_case {
        const char* what;
        std::function<void(const temporary_directory&, program_setup&)> set_up;
        int status;
        // Given without the leading "err envdate ", which the loop adds; nullptr stands for a log
        // that must stay empty.
        const char* line;  // the one line at priority err, or none
    };
    const batch_case cases[] = {
        {"a directory at ENVS2.BAT",
         [](const temporary_directory& d, program_setup&) { fs::create_directories(d / "ENVS2.BAT/inside"); }, 255,
         "ENVS2.BAT: cannot replace: Is a directory"},
        {"a directory it may not write",
         [](const temporary_directory& d, program_setup& s) {
             // Root may write anywhere: the run is then the unprivileged user's.
             fs::permissions(d.path, geteuid() == 0 ? fs::perms::owner_all | fs::perms::group_read |
                                                          fs::perms::group_exec | fs::perms::others_read |
                                                          fs::perms::others_exec
                                                    : fs::perms::owner_read | fs::perms::owner_exec);
             // Mode 0755 under root's ownership lets the unprivileged user enter the directory but
             // not create a file in it. Without root, mode 0500 takes the right to write from the
             // owner itself.
             s.unprivileged = true;
         },
         255, "ENVS2.BAT: cannot create the new file beside it: Permission denied"},
        {"a clock that cannot be read",
         [](const temporary_directory&, program_setup& s) {
             s.preloads.push_back(SHORTAGE_PRELOAD);
             s.environment.push_back("SHORTAGE_CLOCK_ERRNO=" + std::to_string(EOVERFLOW));
         },
         255, "cannot read the clock: Value too large for defined data type"},
        {"a written batch file", [](const temporary_directory&, program_setup&) {}, 0, nullptr},
    };
    for (const batch_case& c : cases) {
        temporary_directory directory;
        program_setup setup(december_18_2026);
        c.set_up(directory, setup);
        captured_log log;
        log.prepare(setup);
        program_result r = run_program(ENVDATE_PROGRAM, directory.path, setup);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, "") << c.what;
        std::vector<std::string> expected;
        if (c.line)
            expected.push_back(std::string("err envdate ") + c.line);
        EXPECT_EQ(log.every_line(), expected) << c.what;
    }
}

}  // namespace
