// Here: the sweeps, every call of one I/O operation on one class of file
// failed in turn, a row of tabrik's or envdate's table for each.
//
// tabrik and envdate with their I/O calls failed, one operation on one class
// of file at a time.
//
// For each row, a run undisturbed counts the calls of the row's operation on
// the row's class of file; then the run is repeated with call 1, 2, ... of
// them failed (spread evenly over the calls where there are many), on a
// directory laid out anew each time, and what the run left is held to the
// row's one outcome.  Told by the class of file, the outcome no longer hangs
// on which worker happens to make the Nth call.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "call_record_builder.h"
#include "fault_preload.h"
#include "expected_texts.h"
#include "mailbox.h"
#include "test_files.h"
#include "run_program.h"
#include "temporary_directory.h"

namespace fs = std::filesystem;

namespace {

using file_tree = std::map<std::string, std::string>;

/// What a run with a row's fault must end in.
enum class outcome {
    complete,          // status of success, and the files of an undisturbed run
    kinds_skipped,     // tabrik: status 6, some kinds keeping their previous reports, as when their log is missing
    failed,            // status of failure, leaving only what a failed run may leave
    failed_in_rename,  // tabrik: failed, but the failing kind's temporary files may stay whole
    untouched,         // tabrik: status 1 without a message, and not a file changed
    refused,           // tabrik: status 1 with the message of a missing configuration, not a file changed
};

const char* outcome_name(outcome o)
{
    switch (o) {
    case outcome::complete:
        return "complete";
    case outcome::kinds_skipped:
        return "kinds skipped";
    case outcome::failed:
        return "failed";
    case outcome::failed_in_rename:
        return "failed in a rename";
    case outcome::untouched:
        return "untouched";
    case outcome::refused:
        return "refused";
    }
    return "?";
}

/// How a program's directory is laid out before a run.
struct layout {
    const char* name;
    void (*prepare)(const std::string& root);
};

/// One row of the sweep: which calls fail, how, and the outcome.
struct fault_row {
    const char* operation;  // of tests/io_fault_preload.cc
    const char* file_class;
    int error;  // of a failed call
    outcome expected;
    const layout* where;
    const char* mode = "fail";
    unsigned long in_a_row = 1;  // calls failed in a row from the chosen one
};

// Beyond this many calls, only this many are chosen, spread evenly.
constexpr unsigned long most_calls_chosen = 40;

// The calls to choose of an operation that an undisturbed run makes `calls` times.
std::vector<unsigned long> calls_to_choose(unsigned long calls)
{
    std::vector<unsigned long> chosen;
    if (calls <= most_calls_chosen) {
        for (unsigned long n = 1; n <= calls; ++n)
            chosen.push_back(n);
        return chosen;
    }
    for (unsigned long i = 0; i < most_calls_chosen; ++i)
        chosen.push_back(1 + i * (calls - 1) / (most_calls_chosen - 1));
    return chosen;
}

struct swept_run {
    program_result result;
    preload_report report;
};

swept_run run_with_fault(const char* program, const std::string& directory, const std::string& report_name,
                         const chosen_calls& chosen)
{
    program_setup setup(december_18_2026);
    add_fault_preload(setup, chosen, report_name);
    // A run of the sweep takes milliseconds; one that hangs is killed after
    // 20 s, which fails its row, and the sweep goes on.
    setup.time_limit = 20;
    swept_run run;
    run.result = run_program(program, directory, setup);
    run.report = read_preload_report(report_name);
    return run;
}

std::string size_of(const file_tree& files, const std::string& name)
{
    auto found = files.find(name);
    return found == files.end() ? "missing" : std::to_string(found->second.size()) + " bytes";
}

// The names whose bytes differ between two trees.
std::string differences(const file_tree& expected, const file_tree& actual)
{
    std::string text;
    for (const auto& [name, bytes] : expected) {
        auto found = actual.find(name);
        if (found == actual.end() || found->second != bytes)
            text += " " + name + " (" + size_of(actual, name) + ", expected " + std::to_string(bytes.size()) + ")";
    }
    for (const auto& [name, bytes] : actual)
        if (!expected.count(name))
            text += " " + name + " (" + std::to_string(bytes.size()) + " bytes, not expected)";
    return text;
}

/// A sync an undisturbed run must make at least so many times.
struct sync_count {
    const char* file_class;
    unsigned long at_least;
    const char* what;
};

// A program of the sweep: its rows, and what is wrong with a run that was to
// end in `expected`, ended with `result` and left `after`, given the files
// before it and those that an undisturbed run leaves.
struct swept_program {
    const char* name;
    const char* path;
    int success_status;  // of a complete run
    std::vector<fault_row> rows;
    std::vector<std::string> (*problems)(outcome expected, const program_result& result, const file_tree& before,
                                         const file_tree& complete, const file_tree& after);
    // True when an undisturbed run left what it should, so that it can stand for a complete run.
    bool (*is_complete)(const file_tree& before, const file_tree& complete);
    std::vector<sync_count> syncs;
};

// tabrik

const char* const missing_configuration = missing_configuration_text;

call_fields incoming(const char* system)
{
    call_fields c;
    c.system = system;
    c.direction = 1;
    return c;
}

// A few calls in each of the three logs, the day's in another letter case so
// that it is looked for in the directory, and old reports of every kind.
void prepare_mailbox(const std::string& root)
{
    put_file(root + "/rufzahl.cfg", "Beispielbox\nreports\nlogs\n");
    fs::create_directory(root + "/reports");
    fs::create_directory(root + "/logs");
    put_file(root + "/logs/IN126.ASC", records({call_fields{}, incoming("Hans Meier"), call_fields{}}));
    put_file(root + "/logs/IN12612.ASC", records({incoming("Sysop"), call_fields{}}));
    put_file(root + "/logs/in1261218.asc", records({call_fields{}, incoming("Dorfbox")}));
    for (const char* name : report_names) {
        put_file(root + "/reports/" + name + ".ASC", std::string("old plain ") + name);
        put_file(root + "/reports/" + name + ".ANS", std::string("old coloured ") + name);
    }
}

// The same, and at every temporary name the leftover of a killed run.
void prepare_mailbox_with_leftovers(const std::string& root)
{
    prepare_mailbox(root);
    for (const char* name : report_names)
        for (const char* extension : {".$$1", ".$$2"})
            put_file(root + "/reports/" + name + extension, std::string("leftover ") + name + extension);
}

const layout mailbox_layout{"mailbox", prepare_mailbox};
const layout leftovers_layout{"mailbox with leftovers", prepare_mailbox_with_leftovers};

bool is_report_file(const std::string& name)
{
    return name.rfind("reports/", 0) == 0;
}

bool is_temporary_name(const std::string& name)
{
    return is_report_file(name) && name.find(".$$") != std::string::npos;
}

bool has_six_new_reports(const file_tree& before, const file_tree& complete)
{
    for (const char* name : report_names) {
        for (const char* extension : {".ASC", ".ANS"}) {
            std::string file = std::string("reports/") + name + extension;
            if (!complete.count(file) || complete.at(file) == before.at(file) ||
                complete.at(file).find("TABRIK Anrufstatistik " TABRIK_VERSION " ") == std::string::npos)
                return false;
        }
    }
    for (const auto& [name, bytes] : complete)
        if (is_temporary_name(name))
            return false;
    std::size_t temporaries_before = 0;
    for (const auto& [name, bytes] : before)
        temporaries_before += is_temporary_name(name);
    // The lock file is the one file a run may add.
    std::size_t lock_added = complete.count("reports/tabrik.lock") - before.count("reports/tabrik.lock");
    return complete.size() == before.size() - temporaries_before + lock_added;
}

// What a complete run leaves, but for the report pairs that `after` holds in
// their previous bytes: those of kinds skipped.
file_tree with_kinds_skipped(const file_tree& before, const file_tree& complete, const file_tree& after)
{
    file_tree expected = complete;
    for (const char* name : report_names) {
        std::string plain = std::string("reports/") + name + ".ASC", coloured = std::string("reports/") + name + ".ANS";
        if (after.count(plain) && after.count(coloured) && after.at(plain) == before.at(plain) &&
            after.at(coloured) == before.at(coloured)) {
            expected[plain] = before.at(plain);
            expected[coloured] = before.at(coloured);
        }
    }
    return expected;
}

// What a failed run may leave: the kinds before the failing one installed,
// it and every later kind with their previous reports; at a temporary name
// nothing, or what was there before, or the empty plain file whose coloured
// partner could not be created; and after a rename that kept failing, the
// failing kind's temporary files whole, its plain report installed when only
// the coloured rename failed.
std::vector<std::string> failed_run_problems(bool in_rename, const file_tree& before, const file_tree& complete,
                                             const file_tree& after)
{
    std::vector<std::string> problems;
    // Outside the report directory nothing changes.
    file_tree others_before, others_after;
    for (const auto& [name, bytes] : before)
        if (!is_report_file(name))
            others_before[name] = bytes;
    for (const auto& [name, bytes] : after)
        if (!is_report_file(name))
            others_after[name] = bytes;
    if (others_after != others_before)
        problems.push_back("files outside the reports changed:" + differences(others_before, others_after));

    int failing_kind = 0;
    for (int kind = 1; kind <= 6; ++kind) {
        const std::string name = report_names[kind - 1];
        bool is_new[2], is_old[2];
        for (int form = 0; form < 2; ++form) {
            std::string file = "reports/" + name + (form == 0 ? ".ASC" : ".ANS");
            auto found = after.find(file);
            is_new[form] = found != after.end() && found->second == complete.at(file);
            is_old[form] = found != after.end() && found->second == before.at(file);
            if (!is_new[form] && !is_old[form])
                problems.push_back(file + " is neither its previous nor its complete report (" + size_of(after, file) +
                                   ")");
        }
        bool all_new = is_new[0] && is_new[1], all_old = is_old[0] && is_old[1];
        if (failing_kind != 0) {
            if (!all_old)
                problems.push_back(name + " is not its previous report, after " + report_names[failing_kind - 1] +
                                   " was not installed");
        } else if (!all_new) {
            failing_kind = kind;
            if (!all_old && !(in_rename && is_new[0] && is_old[1]))
                problems.push_back(name + " is installed only in part");
        }
    }

    for (const auto& [name, bytes] : after) {
        if (!is_temporary_name(name))
            continue;
        auto planted = before.find(name);
        if (planted != before.end() && planted->second == bytes)
            continue;  // the leftover, where its removal failed
        bool plain = name.compare(name.size() - 4, 4, ".$$1") == 0;
        std::string partner = name.substr(0, name.size() - 1) + (plain ? "2" : "1");
        bool partner_absent_or_planted = !after.count(partner) || (before.count(partner) &&
                                                                   before.at(partner) == after.at(partner));
        if (plain && bytes.empty() && partner_absent_or_planted)
            continue;  // its coloured partner could not be created
        std::string report = name.substr(0, name.size() - 4) + (plain ? ".ASC" : ".ANS");
        bool of_failing_kind = failing_kind != 0 && name.rfind(std::string("reports/") + report_names[failing_kind - 1] + ".", 0) == 0;
        if (in_rename && of_failing_kind && bytes == complete.at(report))
            continue;  // its rename kept failing
        problems.push_back("temporary file " + name + " stays, " + std::to_string(bytes.size()) + " bytes");
    }
    for (const auto& [name, bytes] : after)
        if (is_report_file(name) && name != "reports" && !is_temporary_name(name) && !complete.count(name))
            problems.push_back("unexpected file " + name);
    return problems;
}

std::vector<std::string> tabrik_problems(outcome expected, const program_result& result, const file_tree& before,
                                         const file_tree& complete, const file_tree& after)
{
    std::vector<std::string> problems;
    const bool succeeds = expected == outcome::complete || expected == outcome::kinds_skipped;
    if (result.status != (succeeds ? 6 : 1))
        problems.push_back("status " + std::to_string(result.status));
    const std::string output = expected == outcome::refused ? missing_configuration : "";
    if (result.output != output)
        problems.push_back("output \"" + result.output + "\"");
    switch (expected) {
    case outcome::complete:
        if (after != complete)
            problems.push_back("not the files of an undisturbed run:" + differences(complete, after));
        break;
    case outcome::kinds_skipped: {
        file_tree skipped = with_kinds_skipped(before, complete, after);
        if (after != skipped)
            problems.push_back("not the files of a run that skipped kinds:" + differences(skipped, after));
        else if (skipped == complete)
            problems.push_back("no kind skipped");
        break;
    }
    case outcome::failed:
    case outcome::failed_in_rename:
        for (std::string& p : failed_run_problems(expected == outcome::failed_in_rename, before, complete, after))
            problems.push_back(std::move(p));
        break;
    case outcome::untouched:
    case outcome::refused: {
        // A run that failed at its lock may have created the lock file.
        file_tree touched = after;
        if (!before.count("reports/tabrik.lock") && touched.count("reports/tabrik.lock") &&
            touched.at("reports/tabrik.lock").empty())
            touched.erase("reports/tabrik.lock");
        if (touched != before)
            problems.push_back("files changed:" + differences(before, after));
        break;
    }
    }
    return problems;
}


const fault_row tabrik_rows[] = {
    {"open", "configuration", EIO, outcome::refused, &mailbox_layout},
    {"open", "call-log", EIO, outcome::failed, &mailbox_layout},
    {"open", "report-directory", EIO, outcome::untouched, &mailbox_layout},
    {"open", "report-temporary", EIO, outcome::failed, &mailbox_layout},
    {"open", "report-temporary", ENOSPC, outcome::failed, &mailbox_layout},
    {"fstat", "configuration", EIO, outcome::refused, &mailbox_layout},
    {"fstat", "call-log", EIO, outcome::failed, &mailbox_layout},
    {"fcntl", "configuration", EIO, outcome::refused, &mailbox_layout},
    {"fcntl", "call-log", EIO, outcome::failed, &mailbox_layout},
    {"read", "configuration", EIO, outcome::refused, &mailbox_layout},
    {"read", "configuration", 0, outcome::complete, &mailbox_layout, "short"},
    {"read", "call-log", EIO, outcome::failed, &mailbox_layout},
    {"read", "call-log", 0, outcome::complete, &mailbox_layout, "short"},
    {"close", "configuration", EIO, outcome::complete, &mailbox_layout},  // read already
    {"close", "call-log", EIO, outcome::failed, &mailbox_layout},
    {"close", "report-temporary", EIO, outcome::failed, &mailbox_layout},
    {"close", "report-directory", EIO, outcome::complete, &mailbox_layout},  // at the end
    {"close", "log-directory", EIO, outcome::complete, &mailbox_layout},     // listed already
    // The letter-case lookup of the day's log.
    {"opendir", "log-directory", EIO, outcome::failed, &mailbox_layout},
    {"stat", "call-log", EIO, outcome::failed, &mailbox_layout},
    {"readdir", "log-directory", EIO, outcome::failed, &mailbox_layout},
    // No lock support, as on some network file systems: the run goes on without.
    {"lock", "lock-file", ENOLCK, outcome::complete, &mailbox_layout},
    {"lock", "lock-file", EOPNOTSUPP, outcome::complete, &mailbox_layout},
    {"lock", "lock-file", EINVAL, outcome::complete, &mailbox_layout},
    {"lock", "lock-file", EINTR, outcome::complete, &mailbox_layout},  // tried again
    {"lock", "lock-file", EIO, outcome::untouched, &mailbox_layout},
    {"lock", "lock-file", ENOMEM, outcome::untouched, &mailbox_layout},
    {"open", "lock-file", EACCES, outcome::untouched, &mailbox_layout},
    {"fstat", "lock-file", EIO, outcome::untouched, &mailbox_layout},
    {"close", "lock-file", EIO, outcome::complete, &mailbox_layout},  // at the end
    {"write", "report-temporary", ENOSPC, outcome::failed, &mailbox_layout},
    {"write", "report-temporary", EIO, outcome::failed, &mailbox_layout},
    {"write", "report-temporary", 0, outcome::complete, &mailbox_layout, "short"},
    {"sync", "report-temporary", EIO, outcome::failed, &mailbox_layout},
    {"sync", "report-temporary", ENOSPC, outcome::failed, &mailbox_layout},
    // A file system that cannot sync a directory.
    {"sync", "report-directory", EINVAL, outcome::complete, &mailbox_layout},
    {"sync", "report-directory", ENOTSUP, outcome::complete, &mailbox_layout},
    {"sync", "report-directory", EIO, outcome::failed, &mailbox_layout},
    // A rename is tried three times.
    {"rename", "report-temporary", EIO, outcome::complete, &mailbox_layout, "fail", 2},
    {"rename", "report-temporary", EIO, outcome::failed_in_rename, &mailbox_layout, "fail", 3},
    // Nothing stands at the temporary names, so a failed removal does not matter...
    {"unlink", "report-temporary", EIO, outcome::complete, &mailbox_layout},
    // ...but where a leftover stays, the exclusive creation fails.
    {"unlink", "report-temporary", EACCES, outcome::failed, &leftovers_layout},
    {"unlink", "report-temporary", EBUSY, outcome::failed, &leftovers_layout},
    // No worker thread can be started, as in a container at its process limit.
    {"thread", "any", EAGAIN, outcome::complete, &mailbox_layout, "fail", every_later_call},
};

// envdate

const char new_batch[] = "SET MONWECHS=0\r\nSET FILENAME=18122026.ASC\r\n";
const char previous_batch[] = "SET MONWECHS=1\r\nSET FILENAME=01122026.ASC\r\n";
// Longer than the new one, so that a run must cut it.
const char longer_previous_batch[] = "SET MONWECHS=1\r\nSET FILENAME=01122026.ASC\r\nSET FILENAME=30112026.ASC\r\n";

void prepare_batch_directory(const std::string& root)
{
    put_file(root + "/ENVS2.BAT", previous_batch);
}

void prepare_longer_batch(const std::string& root)
{
    put_file(root + "/ENVS2.BAT", longer_previous_batch);
}

const layout batch_layout{"previous batch file", prepare_batch_directory};
const layout longer_batch_layout{"longer previous batch file", prepare_longer_batch};

bool has_new_batch(const file_tree&, const file_tree& complete)
{
    return complete == file_tree{{"ENVS2.BAT", new_batch}};
}

std::vector<std::string> envdate_problems(outcome expected, const program_result& result, const file_tree& before,
                                          const file_tree& complete, const file_tree& after)
{
    std::vector<std::string> problems;
    if (result.status != (expected == outcome::complete ? 0 : 255))
        problems.push_back("status " + std::to_string(result.status));
    if (!result.output.empty())
        problems.push_back("output \"" + result.output + "\"");
    if (expected == outcome::complete) {
        if (after != complete)
            problems.push_back("not the files of an undisturbed run:" + differences(complete, after));
        return problems;
    }
    // Replaced whole or not at all: a failed run leaves the previous file.
    auto batch = after.find("ENVS2.BAT");
    if (batch == after.end() || batch->second != before.at("ENVS2.BAT"))
        problems.push_back("ENVS2.BAT is not its previous bytes (" + size_of(after, "ENVS2.BAT") + ")");
    for (const auto& [name, bytes] : after)
        if (name != "ENVS2.BAT" && !before.count(name))
            problems.push_back("unexpected file " + name + ", " + std::to_string(bytes.size()) + " bytes");
    return problems;
}

std::vector<fault_row> envdate_rows()
{
    const fault_row rows[] = {
        {"open", "batch-new", EIO, outcome::failed, nullptr},
        {"open", "batch-new", EACCES, outcome::failed, nullptr},
        {"stat", "batch", EIO, outcome::failed, nullptr},
        {"write", "batch-new", ENOSPC, outcome::failed, nullptr},
        {"write", "batch-new", EIO, outcome::failed, nullptr},
        {"write", "batch-new", 0, outcome::complete, nullptr, "short"},
        {"sync", "batch-new", EIO, outcome::failed, nullptr},
        {"close", "batch-new", EIO, outcome::failed, nullptr},
        {"rename", "batch-new", EIO, outcome::failed, nullptr},
        // A file system that cannot sync a directory.
        {"sync", "current-directory", EINVAL, outcome::complete, nullptr},
        {"sync", "current-directory", ENOTSUP, outcome::complete, nullptr},
    };
    std::vector<fault_row> both;
    for (const layout* where : {&batch_layout, &longer_batch_layout}) {
        for (fault_row row : rows) {
            row.where = where;
            both.push_back(row);
        }
    }
    return both;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// An undisturbed run of a layout: the files before and after it, and what the preload saw.
struct undisturbed_run {
    file_tree before, complete;
    preload_report report;
};

void sweep(const swept_program& program)
{
    temporary_directory scratch;
    const std::string report_name = scratch / "calls";

    std::map<const layout*, undisturbed_run> undisturbed;
    for (const fault_row& row : program.rows) {
        if (undisturbed.count(row.where))
            continue;
        temporary_directory directory;
        row.where->prepare(directory.path);
        undisturbed_run& clean = undisturbed[row.where];
        clean.before = files_below(directory.path);
        swept_run run = run_with_fault(program.path, directory.path, report_name, {});
        clean.complete = files_below(directory.path);
        clean.report = run.report;
        ASSERT_EQ(run.result.status, program.success_status) << row.where->name << ": " << run.result.output;
        ASSERT_TRUE(program.is_complete(clean.before, clean.complete)) << row.where->name;
        // Else the preload did not see the program, and the sweep would prove nothing.
        ASSERT_TRUE(run.report.written) << row.where->name;
        ASSERT_FALSE(run.report.calls.empty()) << row.where->name;
        // A file or a name not synced is not known to be on the disk.
        for (const sync_count& s : program.syncs)
            EXPECT_GE(calls_of(run.report, "sync", s.file_class), s.at_least)
                << program.name << " in the " << row.where->name << ": fewer syncs of " << s.what;
    }

    int runs = static_cast<int>(undisturbed.size());
    for (const fault_row& row : program.rows) {
        const undisturbed_run& clean = undisturbed.at(row.where);
        std::string what = std::string(program.name) + " in the " + row.where->name + ", " + row.operation + " of " +
                           row.file_class + " " + row.mode +
                           (std::strcmp(row.mode, "fail") == 0 ? std::string(" (") + strerrorname_np(row.error) + ")"
                                                               : std::string()) +
                           (row.in_a_row == every_later_call ? std::string(", every call from there on")
                            : row.in_a_row > 1            ? ", " + std::to_string(row.in_a_row) + " calls in a row"
                                                          : std::string());
        unsigned long calls = calls_of(clean.report, row.operation, row.file_class);
        // A row whose call the program no longer makes would pass without testing anything.
        EXPECT_GT(calls, 0u) << what << ": an undisturbed run makes no such call";
        for (unsigned long call : calls_to_choose(calls)) {
            temporary_directory directory;
            row.where->prepare(directory.path);
            chosen_calls chosen{row.operation, row.file_class, call, row.in_a_row, row.mode, row.error, 0, ""};
            swept_run run = run_with_fault(program.path, directory.path, report_name, chosen);
            ++runs;
            const file_tree after = files_below(directory.path);
            std::vector<std::string> problems =
                program.problems(row.expected, run.result, clean.before, clean.complete, after);
            if (run.report.acted == 0)
                problems.push_back("the call was not made");
            EXPECT_TRUE(problems.empty()) << what << ", call " << call << " of " << calls << ", expected "
                                          << outcome_name(row.expected) << ":" << joined(problems);
        }
    }

    std::printf("%s: %d runs\n", program.name, runs);
    testing::Test::RecordProperty("runs", runs);
}

TEST(IoFaults, TabrikWithEachCallFailed)
{
    sweep({"tabrik", TABRIK_PROGRAM, 6, {std::begin(tabrik_rows), std::end(tabrik_rows)}, tabrik_problems,
           has_six_new_reports,
           {{"report-temporary", 12, "the report files it writes"},
            {"report-directory", 6, "the report directory, once after each kind installed"}}});
}

TEST(IoFaults, EnvdateWithEachCallFailed)
{
    sweep({"envdate", ENVDATE_PROGRAM, 0, envdate_rows(), envdate_problems, has_new_batch,
           {{"batch-new", 1, "the new batch file"}, {"current-directory", 1, "its directory, after the rename"}}});
}

}  // namespace
