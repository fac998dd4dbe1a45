// A mailbox in a temporary directory for end-to-end tests of tabrik.
#ifndef TABRIK_MAILBOX_H
#define TABRIK_MAILBOX_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "call_record_builder.h"
#include "expected_texts.h"
#include "run_program.h"
#include "temporary_directory.h"
#include "test_files.h"

namespace fs = std::filesystem;

inline const std::time_t december_18_2026 = noon_utc(2026, 12, 18);

/// Every file below `root`, by its name relative to it, with its bytes.
/// Nothing but regular files is read: a FIFO would hang, /dev/zero never end.
inline std::map<std::string, std::string> files_below(const std::string& root)
{
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            all[name] = "<symlink to " + fs::read_symlink(entry.path()).string() + ">";
        else if (entry.is_directory())
            all[name] = "<directory>";
        else if (entry.is_regular_file())
            all[name] = file_bytes(entry.path().string());
        else
            all[name] = "<special>";
    }
    return all;
}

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
        return run(program_setup(now, args, environment));
    }
    program_result run(const program_setup& setup) const { return run_program(TABRIK_PROGRAM, root.path, setup); }

    /// Every file below the mailbox with its content.
    std::map<std::string, std::string> files() const { return files_below(root.path); }
};

/// The kinds of report, in the order a run writes them.
inline const char* const report_names[] = {"OUTY", "OUTM", "OUTD", "INY", "INM", "IND"};

// Puts an old report pair in place, to see whether a run keeps it.
inline void put_old_reports(const mailbox& box)
{
    for (const char* name : report_names) {
        put_file(box.report(std::string(name) + ".ASC"), std::string("old plain ") + name);
        put_file(box.report(std::string(name) + ".ANS"), std::string("old coloured ") + name);
    }
}

inline bool has_old_report(const mailbox& box, const std::string& name)
{
    return file_bytes(box.report(name + ".ASC")) == "old plain " + name &&
           file_bytes(box.report(name + ".ANS")) == "old coloured " + name;
}

inline bool has_new_report(const mailbox& box, const std::string& name)
{
    std::string plain = file_bytes(box.report(name + ".ASC"));
    std::string coloured = file_bytes(box.report(name + ".ANS"));
    const std::string end = report_bytes(plain_banner);
    const std::string coloured_end = report_bytes(coloured_banner);
    return plain.size() > end.size() && plain.compare(plain.size() - end.size(), end.size(), end) == 0 &&
           coloured.size() > coloured_end.size() &&
           coloured.compare(coloured.size() - coloured_end.size(), coloured_end.size(), coloured_end) == 0;
}

inline std::vector<std::string> temporary_files(const mailbox& box)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(box.root / "reports")) {
        std::string name = entry.path().filename().string();
        if (name.find(".$$") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

inline std::string records(const std::vector<call_fields>& calls)
{
    std::string bytes;
    for (const call_fields& c : calls)
        bytes += make_call_record(c);
    return bytes;
}

/// The same call log as the year's, the month's and the day's of 18 December 2026.
inline void put_all_logs(const mailbox& box, const std::string& bytes)
{
    for (const char* name : {"IN126.ASC", "IN12612.ASC", "IN1261218.ASC"})
        put_file(box.log(name), bytes);
}

/// A user other than root and the mailbox account (unprivileged_user).
constexpr uid_t third_user = unprivileged_user - 1;

/// Gives the mailbox, every file and link in it, to the mailbox account, and
/// lets a third user write its directories, as a group of the mailbox would.
inline void share_mailbox(const mailbox& box)
{
    ASSERT_EQ(lchown(box.root.path.c_str(), unprivileged_user, unprivileged_group), 0);
    for (const auto& entry : fs::recursive_directory_iterator(box.root.path)) {
        ASSERT_EQ(lchown(entry.path().c_str(), unprivileged_user, unprivileged_group), 0) << entry.path();
        if (entry.is_directory() && !entry.is_symlink())
            fs::permissions(entry.path(), fs::perms::all);
    }
    fs::permissions(box.root.path, fs::perms::all);
}

/// A symbolic link at `name` to `target`, owned by `owner` (its group the same number).
inline void make_link(const std::string& target, const std::string& name, uid_t owner)
{
    fs::create_symlink(target, name);
    ASSERT_EQ(lchown(name.c_str(), owner, owner), 0) << name;
}

#endif
