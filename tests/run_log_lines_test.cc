// The lines a run sends to the system log (tabrik's run log, and envdate's):
// one line that names the cause of every failed run, a line when it waits, a
// line for the call logs it did not find, nothing after a complete run, why
// envdate wrote no batch file; and those lines byte for byte as a log daemon
// receives them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "captured_log.h"
#include "fault_preload.h"
#include "private_dev.h"
#include "long_run.h"
#include "mailbox.h"

namespace {

struct cause_case {
    const char* what;
    std::function<void(mailbox&, program_setup&)> set_up;
    int status;
    const char* priority;              // of the one line that must name the cause
    std::vector<std::string> words;    // each of which that line must hold
    const char* console = "";          // all the run may print
    bool needs_root = false;           // to give a file to another user
};

TEST(RunLogLines, EveryFailedRunNamesItsCause)
{
    const std::string small = records({call_fields{}, call_fields{}});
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
             s.environment.push_back("SHORTAGE_CLOCK_ERRNO=" + std::to_string(EOVERFLOW));
         },
         1, "err", {"cannot read the clock: Value too large for defined data type; no report touched"}},
        {"no log directory",
         [](mailbox& b, program_setup&) { put_file(b.root / "rufzahl.cfg", "Box reports /nonexistent/logs"); }, 1,
         "err", {"/nonexistent/logs/: cannot find the log directory: No such file or directory; no report touched"}},
        {"no report directory",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::remove_all(b.report(""));
         },
         1, "err", {"reports/: cannot open the report directory: No such file or directory; OUTY and later reports kept"}},
        {"a full disk",
         [&](mailbox& b, program_setup& s) {
             with_logs(b);
             s.file_size_limit = 1000;
         },
         1, "err", {"reports/OUTY.$$", ": cannot write: File too large; OUTY and later reports kept"}},
        // The first failure of a file is its cause, not the close that follows it.
        {"a full disk, and then every close of a report failing",
         [&](mailbox& b, program_setup& s) {
             with_logs(b);
             s.file_size_limit = 1000;
             add_fault_preload(s, {"close", "report-temporary", 1, every_later_call, "fail", EIO, 0, ""},
                               b.root / "fault-report");
         },
         1, "err", {"reports/OUTY.$$1: cannot write: File too large; OUTY and later reports kept"}},
        {"the month's call log a FIFO",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::remove(b.log("IN12612.ASC"));
             ASSERT_EQ(mkfifo(b.log("IN12612.ASC").c_str(), 0644), 0);
         },
         1, "err", {"logs/IN12612.ASC: cannot open: not a regular file (a FIFO); OUTM and later reports kept"}},
        {"a directory planted at a temporary name",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::create_directories(b.report("OUTD.$$2/inside"));
         },
         1, "err", {"reports/OUTD.$$2: cannot create: File exists; OUTD and later reports kept"}},
        {"a rename that keeps failing",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::remove(b.report("OUTD.ANS"));
             fs::create_directories(b.report("OUTD.ANS/inside"));
         },
         1, "err", {"reports/OUTD.$$2: cannot rename over its final name: ", "INY and later reports kept"}},
        // What is kept names the next kind of this run, not of the table.
        {"a rename that keeps failing, the monthly reports suppressed",
         [&](mailbox& b, program_setup& s) {
             with_logs(b);
             s.args = {"-m"};
             fs::remove(b.report("OUTY.ANS"));
             fs::create_directories(b.report("OUTY.ANS/inside"));
         },
         1, "err", {"reports/OUTY.$$2: cannot rename over its final name: ", "stays, OUTD and later reports kept"}},
        {"a report replaced before its rename",
         [&](mailbox& b, program_setup& s) {
             with_logs(b);
             s.environment.push_back("TABRIK_RENAME_HOOK=IND.$$1");
             s.environment.push_back("TABRIK_RENAME_ACT=fifo");
             s.preloads.push_back(RENAME_HOOK_PRELOAD);
         },
         1, "err", {"reports/IND.ASC: cannot rename over its final name: another file stands there after the rename"}},
        {"a lock file of a symbolic link",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::create_symlink("/etc/passwd", b.report("tabrik.lock"));
         },
         1, "err", {"reports/tabrik.lock: cannot lock: not a regular file (a symbolic link); OUTY and later"}},
        {"a report directory with control bytes in its name",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             put_file(b.root / "rufzahl.cfg", "Box re\x1b[2J\x7fports logs");
         },
         1, "err", {"re?[2J?ports/: cannot open the report directory"}},
        // CSI and NEL raw and in UTF-8; the C1 range in the UTF-8 of ß and Ü is no control.
        {"a report directory with C1 controls in its name",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             put_file(b.root / "rufzahl.cfg", "Box \x9b" "2Jr\xc2\x9b" "2Je\xc2\x85p\x85o\xc3\x9f\xc3\x9c logs");
         },
         1, "err", {"?2Jr?2Je?p?o\xc3\x9f\xc3\x9c/: cannot open the report directory"}},
        {"a log directory that is another user's symbolic link",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::rename(b.log(""), b.root / "real-logs");
             fs::create_directory_symlink("real-logs", b.root / "logs");
             ASSERT_EQ(lchown((b.root / "logs").c_str(), unprivileged_user, unprivileged_group), 0);
         },
         1, "err",
         {"logs/: cannot find the log directory: a symbolic link of another user, not followed; no report touched"},
         "", true},
        {"a call log that those who may write its directory may not read",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             fs::permissions(b.log("IN126.ASC"), fs::perms::owner_read | fs::perms::owner_write);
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
             fs::permissions(b.report("tabrik.lock"), fs::perms::owner_read | fs::perms::owner_write |
                                                          fs::perms::others_read);
         },
         1, "err",
         {"reports/tabrik.lock: cannot lock: open to more than those who may write the directory; OUTY and later"}},
        {"a lock file of two names",
         [&](mailbox& b, program_setup&) {
             with_logs(b);
             put_file(b.root / "other", "");
             fs::permissions(b.root / "other", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_hard_link(b.root / "other", b.report("tabrik.lock"));
         },
         1, "err", {"reports/tabrik.lock: cannot lock: has other names too (hard links); OUTY and later"}},
    };
    for (cause_case& c : cases) {
        if (c.needs_root && geteuid() != 0)
            continue;
        mailbox box;
        put_old_reports(box);
        program_setup setup(december_18_2026);
        c.set_up(box, setup);
        captured_log log;
        log.prepare(setup);
        auto before = box.files();
        program_result r = box.run(setup);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.output, c.console) << c.what;
        if (std::string(c.words.back()).find("no report touched") != std::string::npos) {
            EXPECT_EQ(box.files(), before) << c.what;
        }
        std::vector<std::string> errors = log.lines("err");
        ASSERT_EQ(errors.size(), 1u) << c.what << ": exactly one line names the cause:\n" << log.all();
        for (const std::string& word : c.words)
            EXPECT_NE(errors[0].find(word), std::string::npos) << c.what << ": \"" << errors[0] << "\" lacks " << word;
        EXPECT_LE(log.lines("notice").size(), 2u) << c.what;
    }
}

// What a failure leaves, as its line says: the kinds of this run from the
// failing one on, those after a rename that failed, or none but the one
// whose report is not this run's.
TEST(RunLogLines, EachConsequenceNamesTheRightKinds)
{
    struct consequence_case {
        const char* what;
        std::vector<std::string> args;
        std::function<void(mailbox&, program_setup&)> set_up;
        const char* line;  // the whole line at priority err
    };
    auto planted = [](const char* name) {
        return [name](mailbox& b, program_setup&) {
            fs::remove(b.report(name));
            fs::create_directories(b.report(name) + "/inside");
        };
    };
    auto replaced = [](const char* name) {
        return [name](mailbox&, program_setup& s) {
            s.environment.push_back(std::string("TABRIK_RENAME_HOOK=") + name);
            s.environment.push_back("TABRIK_RENAME_ACT=fifo");
            s.preloads.push_back(RENAME_HOOK_PRELOAD);
        };
    };
    const consequence_case cases[] = {
        {"the first kind", {}, planted("OUTY.$$2"),
         "reports/OUTY.$$2: cannot create: File exists; OUTY and later reports kept"},
        {"the second kind", {}, planted("OUTM.$$1"),
         "reports/OUTM.$$1: cannot create: File exists; OUTM and later reports kept"},
        {"the first incoming kind", {}, planted("INY.$$2"),
         "reports/INY.$$2: cannot create: File exists; INY and later reports kept"},
        {"the last kind", {}, planted("IND.$$1"), "reports/IND.$$1: cannot create: File exists; IND reports kept"},
        {"the first kind of a run without yearly reports", {"-j"}, planted("OUTM.$$2"),
         "reports/OUTM.$$2: cannot create: File exists; OUTM and later reports kept"},
        {"a rename, the next kind of a run with daily reports alone", {"-j", "-m"}, planted("OUTD.ANS"),
         "reports/OUTD.$$2: cannot rename over its final name: Is a directory; its temporary file stays, IND and "
         "later reports kept"},
        {"a rename of the last kind", {}, planted("IND.ASC"),
         "reports/IND.$$1: cannot rename over its final name: Is a directory; its temporary file stays"},
        {"a report replaced", {}, replaced("OUTM.$$1"),
         "reports/OUTM.ASC: cannot rename over its final name: another file stands there after the rename; OUTM is "
         "not this run's report, OUTD and later reports kept"},
        {"the last report replaced", {}, replaced("IND.$$2"),
         "reports/IND.ANS: cannot rename over its final name: another file stands there after the rename; IND is "
         "not this run's report"},
    };
    for (const consequence_case& c : cases) {
        mailbox box;
        put_all_logs(box, records({call_fields{}}));
        put_old_reports(box);
        program_setup setup(december_18_2026, c.args);
        c.set_up(box, setup);
        captured_log log;
        log.prepare(setup);
        EXPECT_EQ(box.run(setup).status, 1) << c.what;
        EXPECT_EQ(log.lines("err"), std::vector<std::string>{c.line}) << c.what;
    }
}

TEST(RunLogLines, ASignalIsLoggedAfterTheCleanUp)
{
    struct signal_case {
        int number;
        const char* name;
    };
    const signal_case cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    const std::string log_bytes = long_log();
    for (const signal_case& c : cases) {
        SCOPED_TRACE(c.name);
        mailbox box;
        put_all_logs(box, log_bytes);
        put_old_reports(box);
        program_setup setup(december_18_2026);
        captured_log log;
        log.prepare(setup);
        pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, setup);
        int status = -1;
        ASSERT_TRUE(wait_for_size(box.report("OUTM.$$2"), 1 << 20, pid, status));
        kill(pid, c.number);
        EXPECT_EQ(wait_program(pid), 1);
        std::vector<std::string> errors = log.lines("err");
        ASSERT_EQ(errors.size(), 1u) << log.all();
        EXPECT_EQ(errors[0].rfind(std::string("ended by ") + c.name + " while writing OUT", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find("; temporary files removed"), std::string::npos) << errors[0];
        EXPECT_EQ(temporary_files(box), std::vector<std::string>{});
    }
}

TEST(RunLogLines, ACompleteRunLogsOnlyWhatItDidNotFind)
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

TEST(RunLogLines, AWaitIsLogged)
{
    mailbox box;
    put_all_logs(box, records({call_fields{}}));
    ASSERT_EQ(box.run().status, 6);
    int held = open(box.report("tabrik.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    program_setup setup(december_18_2026);
    captured_log log;
    log.prepare(setup);
    pid_t pid = start_program(TABRIK_PROGRAM, box.root.path, setup);
    // The notice is there while the run still waits: the lock is held until it is.
    EXPECT_TRUE(wait_until_blocked(pid)) << "the run does not wait for the lock";
    while (log.lines("notice").empty() && !has_ended(pid))
        std::this_thread::yield();
    EXPECT_EQ(log.lines("notice"), std::vector<std::string>{"waiting for another run's lock reports/tabrik.lock"});
    close(held);
    EXPECT_EQ(wait_program(pid), 6);
    EXPECT_EQ(log.lines("err"), std::vector<std::string>{});
}

// Directory names come from rufzahl.cfg: no control byte of theirs reaches
// the log, in any line.  One run waits for the lock, misses the year's log and
// fails at the last kind, so that it writes every kind of line, in the order
// of the events: the wait, then the missing log, then the cause.
TEST(RunLogLines, EveryLineShowsControlBytesAsQuestionMarks)
{
    const std::string reports = "re\x1b[2Jports", logs = "lo\x7fgs\x01";
    mailbox box("Box " + reports + " " + logs + "\n");
    fs::create_directory(box.root / reports);
    fs::create_directory(box.root / logs);
    for (const char* name : {"IN12612.ASC", "IN1261218.ASC"})
        put_file(box.root / (logs + "/" + name), records({call_fields{}}));
    fs::create_directories(box.root / (reports + "/IND.$$2/inside"));
    put_file(box.root / (reports + "/tabrik.lock"), "");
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
    const std::vector<std::string> expected = {
        "notice tabrik waiting for another run's lock re?[2Jports/tabrik.lock",
        "notice tabrik no call log lo?gs?/IN126.ASC; OUTY and INY not written",
        "err tabrik re?[2Jports/IND.$$2: cannot create: File exists; IND reports kept",
    };
    EXPECT_EQ(log.every_line(), expected);
}

TEST(RunLogLines, EnvdateNamesWhyItCouldNotWriteTheBatchFile)
{
    struct batch_case {
        const char* what;
        std::function<void(const temporary_directory&, program_setup&)> set_up;
        int status;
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

// A log daemon of the test's own: a socket of `type` bound at /dev/log of a
// private /dev, so that the lines of a run there reach it as they would
// reach syslogd, byte for byte.
struct private_log_daemon : private_dev {
    int type;
    int fd = -1;

    explicit private_log_daemon(int type_) : type(type_)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (dev + "/log").c_str(), sizeof address.sun_path - 1);
        fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd >= 0 && (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                        (type == SOCK_STREAM && listen(fd, 16) != 0))) {
            close(fd);
            fd = -1;
        }
    }
    ~private_log_daemon()
    {
        if (fd >= 0)
            close(fd);
    }
    /// What the daemon was sent, each message (a datagram, or what one
    /// connection carried) whole.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> got;
        for (;;) {
            int from = type == SOCK_STREAM ? accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC) : fd;
            if (from < 0)
                return got;
            std::string message;
            char bytes[4096];
            ssize_t n;
            while ((n = recv(from, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
                message.append(bytes, static_cast<std::size_t>(n));
                if (type == SOCK_DGRAM)
                    break;
            }
            if (type == SOCK_STREAM)
                close(from);
            if (message.empty())
                return got;
            got.push_back(message);
        }
    }
};

// The messages of a daemon of `type` as "<PRI>IDENT[PID]: LINE", each
// checked for the time stamp of 5 December ("Dec  5 hh:mm:ss ") after its
// priority and, on a stream, for its closing zero byte; "malformed ..." where
// one is not so.
std::vector<std::string> lines_without_time(const std::vector<std::string>& messages, int type)
{
    std::vector<std::string> lines;
    for (std::string m : messages) {
        bool framed = type == SOCK_DGRAM || (!m.empty() && m.back() == '\0');
        if (type == SOCK_STREAM && framed)
            m.pop_back();
        std::size_t close = m.find('>');
        bool stamped = framed && close != std::string::npos && m.size() > close + 17 &&
                       m.compare(close + 1, 7, "Dec  5 ") == 0 && m.find('\0') == std::string::npos;
        for (std::size_t at : {8u, 9u, 11u, 12u, 14u, 15u})
            stamped = stamped && m[close + at] >= '0' && m[close + at] <= '9';
        stamped = stamped && m[close + 10] == ':' && m[close + 13] == ':' && m[close + 16] == ' ';
        lines.push_back(stamped ? m.substr(0, close + 1) + m.substr(close + 17) : "malformed " + m);
    }
    return lines;
}

// What a run sends: one message a line, "<PRI>Mmm dd hh:mm:ss tabrik[PID]: ",
// priority of facility user, the day blank-padded; on a stream each line on
// a connection of its own, closed by a zero byte.  A daemon that listens
// only on a stream gets the lines all the same.
TEST(RunLogLines, TheLinesAsTheLogDaemonReceivesThem)
{
    if (!private_dev::possible())
        GTEST_SKIP() << "needs root and a mount namespace of its own";
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const char* what = type == SOCK_DGRAM ? "a datagram daemon" : "a stream daemon";
        private_log_daemon daemon(type);
        ASSERT_GE(daemon.fd, 0) << what;
        // The year's log missing, a directory at the last kind's coloured name.
        mailbox box;
        for (const char* name : {"IN12612.ASC", "IN1261205.ASC"})
            put_file(box.log(name), records({call_fields{}}));
        fs::create_directories(box.report("IND.$$2/inside"));
        program_setup setup(noon_utc(2026, 12, 5));
        pid_t pid = -1;
        EXPECT_EQ(daemon.run(TABRIK_PROGRAM, box.root.path, setup, pid), 1) << what;
        const std::vector<std::string> tabrik_lines = {
            "<13>tabrik[" + std::to_string(pid) + "]: no call log logs/IN126.ASC; OUTY and INY not written",
            "<11>tabrik[" + std::to_string(pid) + "]: reports/IND.$$2: cannot create: File exists; IND reports kept"};
        EXPECT_EQ(lines_without_time(daemon.messages(), type), tabrik_lines) << what;

        temporary_directory batch;
        fs::create_directories(batch / "ENVS2.BAT/inside");
        EXPECT_EQ(daemon.run(ENVDATE_PROGRAM, batch.path, setup, pid), 255) << what;
        const std::vector<std::string> envdate_lines = {"<11>envdate[" + std::to_string(pid) +
                                                        "]: ENVS2.BAT: cannot replace: Is a directory"};
        EXPECT_EQ(lines_without_time(daemon.messages(), type), envdate_lines) << what;
    }
}

}  // namespace
