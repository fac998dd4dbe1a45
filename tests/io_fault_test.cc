// tabrik and envdate with each of their I/O calls failed in turn.
//
// For each function of the table, a run undisturbed counts its calls; then
// the run is repeated with call 1, 2, ... of that function failed (spread
// evenly over the calls where there are many), on a mailbox laid out anew each
// time, and what the run left is held to what a failed run may leave.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "call_record_builder.h"
#include "mailbox.h"
#include "report_text.h"
#include "run_program.h"
#include "temporary_directory.h"
#include "version.h"

namespace fs = std::filesystem;

namespace {

// One row of the sweep: a function that tests/io_fault_preload.cc fails, the
// errno of the failure, and whether a run can still succeed after it.  Every
// I/O function the programs call or may come to call; those a program does
// not call cost one look at the count.
struct fault_row {
    const char* function;
    int error;
    // The call puts bytes on their way to the disk, so a run in which it failed
    // has not written its files whole or cannot know that they are on the disk.
    // (The preload's failed sync leaves the bytes in place, so only the status
    // tells whether its failure was noticed.)
    bool fails_the_run = false;
    // The call lists the log directory, looking for a call log in another
    // letter case: a directory that cannot be listed holds no such log, so
    // the kinds of that log may be skipped, their previous reports kept, in a
    // run that succeeds.
    bool may_skip_kinds = false;
};

constexpr bool run_fails = true;
constexpr bool lists_directory = true;

const fault_row fault_rows[] = {
    {"fopen", EIO}, {"fopen64", EIO}, {"fdopen", EIO},
    {"fread", EIO}, {"getc", EIO}, {"fgetc", EIO}, {"fgets", EIO},
    {"fwrite", ENOSPC, run_fails}, {"fwrite", EIO, run_fails},
    {"fputs", ENOSPC, run_fails}, {"fputc", ENOSPC, run_fails}, {"putc", ENOSPC, run_fails},
    {"fflush", ENOSPC, run_fails}, {"fflush", EIO, run_fails}, {"fclose", ENOSPC}, {"fclose", EIO},
    {"open", EIO}, {"open64", EIO}, {"__open_2", EIO}, {"__open64_2", EIO},
    {"openat", EIO}, {"openat64", EIO}, {"__openat_2", EIO}, {"__openat64_2", EIO},
    {"creat", EIO}, {"creat64", EIO},
    {"read", EIO}, {"__read_chk", EIO}, {"pread", EIO}, {"pread64", EIO},
    {"write", ENOSPC, run_fails}, {"write", EIO, run_fails}, {"pwrite", ENOSPC, run_fails},
    {"pwrite64", ENOSPC, run_fails}, {"writev", ENOSPC, run_fails},
    {"fsync", EIO, run_fails}, {"fsync", ENOSPC, run_fails}, {"fdatasync", EIO, run_fails},
    {"sync_file_range", EIO},
    {"close", EIO}, {"flock", EIO}, {"fcntl", EIO}, {"fcntl64", EIO},
    {"ftruncate", EIO}, {"ftruncate64", EIO},
    {"rename", EIO}, {"renameat", EIO}, {"renameat2", EIO},
    {"unlink", EIO}, {"unlinkat", EIO}, {"remove", EIO},
    {"mkstemp", EIO}, {"mkstemp64", EIO}, {"mkostemp", EIO}, {"mkostemp64", EIO},
    {"opendir", EIO, false, lists_directory}, {"fdopendir", EIO, false, lists_directory},
    {"readdir", EIO, false, lists_directory}, {"readdir64", EIO, false, lists_directory}, {"closedir", EIO},
};

// Beyond this many calls of one function, only this many are failed, spread evenly.
constexpr unsigned long most_calls_failed = 40;

// The calls to fail of a function that an undisturbed run calls `calls` times.
std::vector<unsigned long> calls_to_fail(unsigned long calls)
{
    std::vector<unsigned long> chosen;
    if (calls <= most_calls_failed) {
        for (unsigned long n = 1; n <= calls; ++n)
            chosen.push_back(n);
        return chosen;
    }
    for (unsigned long i = 0; i < most_calls_failed; ++i)
        chosen.push_back(1 + i * (calls - 1) / (most_calls_failed - 1));
    return chosen;
}

using file_tree = std::map<std::string, std::string>;

// What the preload saw in one run.
struct preload_report {
    bool written = false;
    std::map<std::string, unsigned long> calls;
    bool injected = false;
};

preload_report read_preload_report(const std::string& name)
{
    preload_report report;
    std::ifstream in(name);
    report.written = static_cast<bool>(in);
    std::string function;
    while (in >> function) {
        if (function == "injected")
            report.injected = true;
        else
            in >> report.calls[function];
    }
    return report;
}

unsigned long calls_of(const preload_report& report, const std::string& function)
{
    auto found = report.calls.find(function);
    return found == report.calls.end() ? 0 : found->second;
}

struct swept_run {
    program_result result;
    preload_report report;
};

// Runs `program` in `directory` with `call` of `function` failed (none when `call` is 0).
swept_run run_with_fault(const char* program, const std::string& directory, const std::string& report_name,
                         const char* function, unsigned long call, int error)
{
    program_setup setup(december_18_2026);
    setup.preloads.push_back(IO_FAULT_PRELOAD);
    setup.environment = {"IO_FAULT_REPORT=" + report_name, std::string("IO_FAULT_FUNCTION=") + function,
                         "IO_FAULT_CALL=" + std::to_string(call), "IO_FAULT_ERRNO=" + std::to_string(error)};
    fs::remove(report_name);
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

// A program of the sweep: how its directory is laid out, and what is wrong
// with a run that ended with `result` and left `after`, given the files
// before it and those that an undisturbed run leaves.
struct swept_program {
    const char* name;
    const char* path;
    int success_status;  // of a complete run
    void (*prepare)(const std::string& directory);
    std::vector<std::string> (*problems)(const program_result& result, const file_tree& before,
                                         const file_tree& complete, const file_tree& after);
    // True when an undisturbed run left what it should, so that it can stand for a complete run.
    bool (*is_complete)(const file_tree& before, const file_tree& complete);
    // The files an undisturbed run writes, each of which it must sync.
    unsigned long files_written;
};

// tabrik

const char missing_configuration[] = "\nUnable to open RUFZAHL.CFG in current directory!\n";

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

bool is_report_file(const std::string& name)
{
    return name.rfind("reports/", 0) == 0;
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
        if (name.find(".$$") != std::string::npos)
            return false;
    // The lock file is the one file a run may add.
    return complete.size() == before.size() + (complete.count("reports/tabrik.lock") - before.count("reports/tabrik.lock"));
}

std::vector<std::string> tabrik_problems(const program_result& result, const file_tree& before,
                                         const file_tree& complete, const file_tree& after)
{
    std::vector<std::string> problems;
    if (result.status != 1 && result.status != 6)
        problems.push_back("status " + std::to_string(result.status));
    if (!result.output.empty() && !(result.status == 1 && result.output == missing_configuration))
        problems.push_back("output \"" + result.output + "\"");
    if (result.status == 6) {
        if (after != complete)
            problems.push_back("status 6, but not the files of an undisturbed run:" + differences(complete, after));
        return problems;
    }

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

    // Kinds 1 to 6 in turn: new reports, then from the failing kind on, the previous ones.
    int failing_kind = 0;
    for (int kind = 1; kind <= 6; ++kind) {
        bool all_new = true, all_old = true;
        for (const char* extension : {".ASC", ".ANS"}) {
            std::string name = std::string("reports/") + report_names[kind - 1] + extension;
            auto found = after.find(name);
            bool is_new = found != after.end() && found->second == complete.at(name);
            bool is_old = found != after.end() && found->second == before.at(name);
            if (!is_new && !is_old)
                problems.push_back(name + " is neither its previous nor its complete report (" +
                                   size_of(after, name) + ")");
            all_new = all_new && is_new;
            all_old = all_old && is_old;
        }
        if (all_old && failing_kind == 0)
            failing_kind = kind;
        else if (!all_old && failing_kind != 0)
            problems.push_back(std::string(report_names[kind - 1]) + " is not its previous report, after " +
                               report_names[failing_kind - 1] + " kept its own");
        else if (!all_new && !all_old)
            problems.push_back(std::string(report_names[kind - 1]) + " is installed only in part");
    }

    // A temporary file may stay only empty, as the plain one whose coloured partner could not be created.
    for (const auto& [name, bytes] : after) {
        if (!is_report_file(name) || name.find(".$$") == std::string::npos)
            continue;
        std::string partner = name.substr(0, name.size() - 1) + "2";
        bool kept_plain = name.size() > 4 && name.compare(name.size() - 4, 4, ".$$1") == 0 && bytes.empty() &&
                          !after.count(partner);
        if (!kept_plain)
            problems.push_back("temporary file " + name + " stays, " + std::to_string(bytes.size()) + " bytes");
    }
    for (const auto& [name, bytes] : after) {
        if (is_report_file(name) && name != "reports" && name.find(".$$") == std::string::npos &&
            !complete.count(name))
            problems.push_back("unexpected file " + name);
    }
    return problems;
}

// envdate

const char previous_batch[] = "SET MONWECHS=1\r\nSET FILENAME=01122026.ASC\r\n";
const char new_batch[] = "SET MONWECHS=0\r\nSET FILENAME=18122026.ASC\r\n";

void prepare_batch_directory(const std::string& root)
{
    put_file(root + "/ENVS2.BAT", previous_batch);
}

bool has_new_batch(const file_tree&, const file_tree& complete)
{
    return complete == file_tree{{"ENVS2.BAT", new_batch}};
}

std::vector<std::string> envdate_problems(const program_result& result, const file_tree& before,
                                          const file_tree& complete, const file_tree& after)
{
    std::vector<std::string> problems;
    if (result.status != 0 && result.status != 255)
        problems.push_back("status " + std::to_string(result.status));
    if (!result.output.empty())
        problems.push_back("output \"" + result.output + "\"");
    if (result.status == 0) {
        if (after != complete)
            problems.push_back("status 0, but not the files of an undisturbed run:" + differences(complete, after));
        return problems;
    }
    auto batch = after.find("ENVS2.BAT");
    if (batch == after.end() || (batch->second != previous_batch && batch->second != new_batch))
        problems.push_back("ENVS2.BAT is neither its previous bytes nor the new ones (" +
                           size_of(after, "ENVS2.BAT") + ")");
    for (const auto& [name, bytes] : after)
        if (name != "ENVS2.BAT" && !before.count(name))
            problems.push_back("unexpected file " + name + ", " + std::to_string(bytes.size()) + " bytes");
    return problems;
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

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

void sweep(const swept_program& program)
{
    temporary_directory scratch;
    const std::string report_name = scratch / "calls";

    temporary_directory undisturbed;
    program.prepare(undisturbed.path);
    const file_tree before = files_below(undisturbed.path);
    swept_run clean = run_with_fault(program.path, undisturbed.path, report_name, "", 0, 0);
    const file_tree complete = files_below(undisturbed.path);
    ASSERT_EQ(clean.result.status, program.success_status) << clean.result.output;
    ASSERT_TRUE(program.is_complete(before, complete));
    // Else the preload did not see the program, and the sweep would prove nothing.
    ASSERT_TRUE(clean.report.written);
    ASSERT_FALSE(clean.report.calls.empty());
    // A file not synced is not known to be on the disk; failing syncs tests nothing where there are none.
    EXPECT_GE(calls_of(clean.report, "fsync") + calls_of(clean.report, "fdatasync"), program.files_written)
        << program.name << " syncs fewer times than it writes files";

    int runs = 1;
    std::string counts;
    for (const fault_row& row : fault_rows) {
        unsigned long calls = calls_of(clean.report, row.function);
        if (calls != 0 && counts.find(" " + std::string(row.function) + " ") == std::string::npos)
            counts += " " + std::string(row.function) + " " + std::to_string(calls);
        for (unsigned long call : calls_to_fail(calls)) {
            temporary_directory directory;
            program.prepare(directory.path);
            swept_run run = run_with_fault(program.path, directory.path, report_name, row.function, call, row.error);
            ++runs;
            const file_tree after = files_below(directory.path);
            const file_tree expected = row.may_skip_kinds && run.result.status == program.success_status
                                           ? with_kinds_skipped(before, complete, after)
                                           : complete;
            std::vector<std::string> problems = program.problems(run.result, before, expected, after);
            if (!run.report.injected)
                problems.push_back("the call was not made");
            if (row.fails_the_run && run.result.status == program.success_status)
                problems.push_back(std::string("the run succeeded although a call of ") + row.function + " failed");
            std::string what = std::string(program.name) + " with call " + std::to_string(call) + " of " +
                               std::to_string(calls) + " of " + row.function + " failed (" +
                               strerrorname_np(row.error) + "), status " + std::to_string(run.result.status);
            EXPECT_TRUE(problems.empty()) << what << ":" << joined(problems);
        }
    }

    std::printf("%s: %d runs; calls of an undisturbed run:%s\n", program.name, runs, counts.c_str());
    testing::Test::RecordProperty("runs", runs);
}

TEST(IoFaults, TabrikWithEachCallFailed)
{
    sweep({"tabrik", TABRIK_PROGRAM, 6, prepare_mailbox, tabrik_problems, has_six_new_reports, 12});
}

TEST(IoFaults, EnvdateWithEachCallFailed)
{
    sweep({"envdate", ENVDATE_PROGRAM, 0, prepare_batch_directory, envdate_problems, has_new_batch, 1});
}

}  // namespace
