#include "date_batch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatDateBatch, LinesForDates)
{
    struct date_case {
        batch_date date;
        const char* text;
    };
    const date_case cases[] = {
        {{1, 3, 1998}, "SET MONWECHS=1\r\nSET FILENAME=01031998.ASC\r\n"},
        {{5, 3, 1998}, "SET MONWECHS=0\r\nSET FILENAME=05031998.ASC\r\n"},
        {{31, 12, 1999}, "SET MONWECHS=0\r\nSET FILENAME=31121999.ASC\r\n"},
        {{1, 1, 2000}, "SET MONWECHS=1\r\nSET FILENAME=01012000.ASC\r\n"},
        {{29, 2, 2000}, "SET MONWECHS=0\r\nSET FILENAME=29022000.ASC\r\n"},
        {{18, 12, 2026}, "SET MONWECHS=0\r\nSET FILENAME=18122026.ASC\r\n"},
        {{1, 12, 2026}, "SET MONWECHS=1\r\nSET FILENAME=01122026.ASC\r\n"},
    };
    for (const date_case& c : cases) {
        char text[2 * batch_line_size];
        std::size_t length = format_date_batch(c.date, text);
        EXPECT_EQ(std::string(text, length), c.text);
        EXPECT_EQ(length, 43u);
    }
}

}  // namespace
