/*
 * Runs read_options over a table of argument lists and compares both switches, covering single
 * options, a combination, a repeat and near misses.
 */
#include "report_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_files.h"
#include "temporary_directory.h"

namespace {

TEST(ReadOptions, SetsSwitchesOnlyForExactOptions)
{
    struct option_case {
        std::vector<const char*> args;
        bool no_yearly, no_monthly;
    };
    // The last row expects neither switch: "-jm" bundles two letters, and "-m " has a trailing
    // blank.
    const option_case cases[] = {
        {{}, false, false},
        {{"-j"}, true, false},
        {{"-J"}, true, false},
        {{"-y"}, true, false},
        {{"-Y"}, true, false},
        {{"-m"}, false, true},
        {{"-M"}, false, true},
        {{"-m", "-Y"}, true, true},
        {{"-j", "-j"}, true, false},
        {{"-jm", "-x", "j", "m", "--m", "-m ", "OUTY.ASC"}, false, false},
    };
    for (const option_case& c : cases) {
        // The program name fills index 0, so the empty case still passes an argc of 1.
        std::vector<const char*> argv{"tabrik"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_options o = read_options(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(o.no_yearly, c.no_yearly) << c.args.size();
        EXPECT_EQ(o.no_monthly, c.no_monthly) << c.args.size();
    }
}

}  // namespace
