#include "local_date.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Reads the date with TZ set to `zone` first.
local_date date_under(const char* zone)
{
    EXPECT_EQ(setenv("TZ", zone, 1), 0);
    local_date today;
    EXPECT_EQ(read_local_date(today), 0);
    return today;
}

bool same_day(const local_date& a, const local_date& b)
{
    return a.day == b.day && a.month == b.month && a.year == b.year;
}

TEST(LocalDate, TheSystemsDateWhateverTzSays)
{
    // Fourteen hours ahead of UTC and twelve behind are never on one date:
    // a TZ that counted would show two.  Read again until the system's own
    // date has not changed over the reads (not across its midnight).
    local_date ahead, behind, again;
    do {
        ahead = date_under("AHEAD-14");
        behind = date_under("BEHIND+12");
        again = date_under("AHEAD-14");
    } while (!same_day(ahead, again));
    EXPECT_TRUE(same_day(ahead, behind));
    // Unset for the whole process, as its header says.
    EXPECT_EQ(std::getenv("TZ"), nullptr);
    EXPECT_GE(ahead.day, 1);
    EXPECT_LE(ahead.day, 31);
    EXPECT_GE(ahead.month, 1);
    EXPECT_LE(ahead.month, 12);
    EXPECT_GE(ahead.year, 2000);
}

}  // namespace
