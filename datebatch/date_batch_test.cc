/*
 * Checks format_date_batch against the expected text in batch_days.
 */
#include "date_batch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "envdate_dates.h"

namespace {

TEST(FormatDateBatch, LinesForDates)
{
    for (const batch_day& c : batch_days) {
        char text[2 * batch_line_size];
        std::size_t length = format_date_batch(batch_date{c.day, c.month, c.year}, text);
        EXPECT_EQ(std::string(text, length), c.text);
        // 16 bytes for the MONWECHS line plus 27 for FILENAME, CR LF included.
        EXPECT_EQ(length, 43u);
    }
}

}  // namespace
