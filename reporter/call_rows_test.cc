/*
 * Checks the divider and two rows that a call produces, in plain and coloured form. Chosen calls
 * are compared with rows spelled out in full, and thousands of random calls with rows made by
 * snprintf from the same formats. Calls start from one example or from random values, go through
 * write_call_row_pair into a captured pair of files, and are compared once that pair is closed.
 * Since the writer puts fitting calls down as one block and sends others through the formats, the
 * values are picked to fall on both sides of that choice.
 */
#include "call_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "captured_pair.h"
#include "example_call.h"
#include "printf_reference.h"
#include "test_files.h"
#include "report_texts.h"

namespace {

struct rows {
    std::string plain, coloured;
};

rows rows_of(const decoded_call& call)
{
    captured_pair c;
    write_call_row_pair(call, c.pair);
    // The pair is closed before its contents are taken, as rows may still be in the buffers until
    // then.
    EXPECT_TRUE(c.close());
    return {c.plain(), c.coloured()};
}

const std::string plain_divider =
    report_bytes("├─────────────────────────────────────────────────────────────────────────────┤\n");
const std::string coloured_divider =
    report_bytes("\033[1;37m├─────────────────────────────────────────────────────────────────────────────┤\n");

TEST(CallRows, NachbarboxInBothForms)
{
    rows r = rows_of(nachbarbox());
    EXPECT_EQ(r.plain, report_bytes(
        "├─────────────────────────────────────────────────────────────────────────────┤\n"
        "│ 07.05.1997 │ Nachbarbox                   │ 28800 │      48213 │       1022 │\n"
        "│   1  23:41 │ Musterstadt                  │   312 │               2:240/5.0 │\n"));
    EXPECT_EQ(r.coloured, report_bytes(
        "\033[1;37m├─────────────────────────────────────────────────────────────────────────────┤\n"
        "\033[1;37m│ \033[1;34m07.05.1997 \033[1;37m│ \033[1;33mNachbarbox                   \033[1;37m│ "
        "\033[1;32m28800 \033[1;37m│ \033[1;32m     48213 \033[1;37m│ \033[1;31m      1022 \033[1;37m│\n"
        "\033[1;37m│ \033[1;36m  1  \033[1;35m23:41 \033[1;37m│ \033[1;34mMusterstadt                  \033[1;37m│ "
        "\033[1;32m  312 \033[1;37m│ \033[1;33m              2:240/5.0 \033[1;37m│\n"));
}

TEST(CallRows, RemotePartyText)
{
    struct party_case {
        std::int32_t zone, net, node, point;
        const char* text;
    };
    // The zone decides first: if it is not zero the address is shown, even with a net of 0.
    // Otherwise the net is taken as the speed, and with both at zero the logon was local; node and
    // point then do not matter. Numbers are shown unsigned, so -1 becomes 4294967295, and four of
    // those are cut to 31 characters, the buffer less its terminating zero.
    const party_case cases[] = {
        {2, 240, 5, 0, "2:240/5.0"},
        {2, 0, 5, 1, "2:0/5.1"},
        {0, 14400, 5, 1, "User at 14400 Baud"},
        {0, 0, 5, 1, "User logged on locally"},
        {99999, 99999, 99999, 99999, "99999:99999/99999.99999"},
        {-1, -1, -1, -1, "4294967295:4294967295/429496729"},
        {0, -1, 0, 0, "User at 4294967295 Baud"},
    };
    for (const party_case& p : cases) {
        decoded_call call = nachbarbox();
        call.zone = p.zone;
        call.net = p.net;
        call.node = p.node;
        call.point = p.point;
        char text[remote_party_size];
        format_remote_party(call, text);
        EXPECT_STREQ(text, p.text);
    }

    // The column is narrower than the buffer: 23 characters are shown, so the long address ends
    // after the first digit of its node. Shorter texts are padded on the left.
    const struct {
        std::int32_t zone, net;
        const char* column;
    } columns[] = {
        {0, 14400, "│      User at 14400 Baud │\n"},
        {0, 0, "│  User logged on locally │\n"},
        {-1, -1, "│ 4294967295:4294967295/4 │\n"},
    };
    for (const auto& c : columns) {
        decoded_call call = nachbarbox();
        call.zone = c.zone;
        call.net = c.net;
        call.node = -1;
        call.point = -1;
        rows r = rows_of(call);
        std::string column = report_bytes(c.column);
        // The remote party is the last column of the last row, so comparing the end of the output
        // is enough.
        EXPECT_EQ(r.plain.substr(r.plain.size() - column.size()), column);
    }
    decoded_call full = nachbarbox();
    // Four numbers of five digits and three separators make exactly 23 characters, the longest
    // address that is shown whole.
    full.zone = full.net = full.node = full.point = 99999;
    EXPECT_NE(rows_of(full).plain.find(report_bytes("│ 99999:99999/99999.99999 │\n")), std::string::npos);
}

TEST(CallRows, NumbersAndTextsOutsideTheirColumns)
{
    struct row_case {
        const char* what;
        void (*change)(decoded_call&);
        const char* first_row;
        const char* second_row;
        // The coloured rows, where their columns are at stake too.
        const char* coloured_first_row = nullptr;
        // Left null where the plain rows say enough; the coloured rows are then not compared.
        const char* coloured_second_row = nullptr;
    };
    // A number too wide for its column is never cut: it pushes the rest of its row to the right.
    // Day, month, year, hour and minute are filled with zeros, so a day of -5 shows as -05 and a
    // year of 97 as 0097. Texts and the remote party are cut instead. In the case of empty texts
    // only the first byte is cleared, so the old letters behind it must not show.
    const row_case cases[] = {
        {"wide numbers",
         [](decoded_call& c) { c.baud = 115200; c.duration = 100000; },
         "│ 07.05.1997 │ Nachbarbox                   │ 115200 │      48213 │       1022 │\n",
         "│   1  23:41 │ Musterstadt                  │ 100000 │               2:240/5.0 │\n"},
        {"negative numbers",
         [](decoded_call& c) { c.line = -5; c.day = -5; c.year = 97; c.received = -1; c.duration = -1; c.hour = 7; c.minute = 5; },
         "│ -05.05.0097 │ Nachbarbox                   │ 28800 │ 4294967295 │       1022 │\n",
         "│  -5  07:05 │ Musterstadt                  │ 4294967295 │               2:240/5.0 │\n"},
        {"long texts",
         [](decoded_call& c) {
             // 31 letters and the terminating zero. Only the first 22 are shown, and the rest of
             // the column stays blank; the location below is cut after 28.
             std::strcpy(c.system, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
             std::strcpy(c.location, "abcdefghijklmnopqrstuvwxyz0123456789ABCDE");
             // The address would take 27 characters, so it is cut to 23 and ends within the point.
             c.zone = c.net = c.node = c.point = 100000;
         },
         "│ 07.05.1997 │ ABCDEFGHIJKLMNOPQRSTUV       │ 28800 │      48213 │       1022 │\n",
         "│   1  23:41 │ abcdefghijklmnopqrstuvwxyz01 │   312 │ 100000:100000/100000.10 │\n",
         "\033[1;37m│ \033[1;34m07.05.1997 \033[1;37m│ \033[1;33mABCDEFGHIJKLMNOPQRSTUV       \033[1;37m│ "
         "\033[1;32m28800 \033[1;37m│ \033[1;32m     48213 \033[1;37m│ \033[1;31m      1022 \033[1;37m│\n",
         "\033[1;37m│ \033[1;36m  1  \033[1;35m23:41 \033[1;37m│ \033[1;34mabcdefghijklmnopqrstuvwxyz01 \033[1;37m│ "
         "\033[1;32m  312 \033[1;37m│ \033[1;33m100000:100000/100000.10 \033[1;37m│\n"},
        {"empty texts",
         [](decoded_call& c) { c.system[0] = '\0'; c.location[0] = '\0'; },
         "│ 07.05.1997 │                              │ 28800 │      48213 │       1022 │\n",
         "│   1  23:41 │                              │   312 │               2:240/5.0 │\n"},
        {"control bytes",
         [](decoded_call& c) {
             // One "?" stands for one control byte, so the columns stay aligned: the escape byte
             // gives one, the line end two, and the three bytes after the word give three.
             std::strcpy(c.system, "\033[2J\r\nEvil\x7F\x01\x1F Box");
             // Bytes from 0x80 up are not control bytes here and pass unchanged; only the tab is
             // replaced.
             std::strcpy(c.location, "Tab\there\x81\xE1\xFF");
         },
         "│ 07.05.1997 │ ?[2J??Evil??? Box            │ 28800 │      48213 │       1022 │\n",
         "│   1  23:41 │ Tab?here\x81\xE1\xFF                  │   312 │               2:240/5.0 │\n"},
    };
    for (const row_case& c : cases) {
        decoded_call call = nachbarbox();
        c.change(call);
        rows r = rows_of(call);
        EXPECT_EQ(r.plain, plain_divider + report_bytes(c.first_row) + report_bytes(c.second_row)) << c.what;
        if (c.coloured_first_row) {
            EXPECT_EQ(r.coloured, coloured_divider + report_bytes(c.coloured_first_row) +
                                      report_bytes(c.coloured_second_row)) << c.what;
        }
    }
}

TEST(CallRows, ColouredRowsShowTheSameCharacters)
{
    decoded_call call = nachbarbox();
    // The text carries an escape sequence of its own. If it got through, the loop below would
    // strip it together with the real colours, and the result would differ from the plain rows.
    std::strcpy(call.system, "\033[31mRed\r\n");
    // Shown as 4294967295, ten digits in a column of five, which sends the call through the
    // formats.
    call.baud = -1;
    rows r = rows_of(call);
    std::string shown;
    for (std::size_t i = 0; i < r.coloured.size(); ++i) {
        if (r.coloured[i] == '\033') {
            // Moves to the final letter of the colour sequence; the loop's own step then goes past
            // it.
            i = r.coloured.find('m', i);
            continue;
        }
        shown += r.coloured[i];
    }
    EXPECT_EQ(shown, r.plain);
    EXPECT_EQ(r.plain.find('\033'), std::string::npos);
}



// The row pair of a call made the straightforward way: snprintf of each format.
rows reference_rows(const decoded_call& call)
{
    std::string system(call.system), location(call.location);
    for (std::string* text : {&system, &location})
        for (char& c : *text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
    auto u = [](std::int32_t n) { return static_cast<unsigned>(n); };
    // Goes through 32 bits first: where long has 64 bits, a direct cast would turn -1 into
    // 18446744073709551615 instead of 4294967295.
    auto lu = [](std::int32_t n) { return static_cast<unsigned long>(static_cast<std::uint32_t>(n)); };
    // Four numbers of ten digits and three separators need 43 characters, so nothing is cut before
    // the line that cuts on purpose.
    char party[64];
    if (call.zone != 0)
        std::snprintf(party, sizeof party, address_format, u(call.zone), u(call.net), u(call.node), u(call.point));
    else if (call.net != 0)
        std::snprintf(party, sizeof party, user_format, u(call.net));
    else
        std::snprintf(party, sizeof party, "%s", local_text);
    // Cuts a long text to 31 characters, as format_remote_party does; a shorter one has ended
    // before this byte and is not changed.
    party[remote_party_size - 1] = '\0';
    rows r;
    r.plain = printed(plain_divider_line.data()) +
              printed(plain_row_1, call.day, call.month, call.year, system.c_str(), lu(call.baud), lu(call.received),
                      lu(call.sent)) +
              printed(plain_row_2, call.line, call.hour, call.minute, location.c_str(), lu(call.duration), party);
    r.coloured = printed(coloured_divider_line.data()) +
                 printed(coloured_row_1, call.day, call.month, call.year, system.c_str(), lu(call.baud),
                         lu(call.received), lu(call.sent)) +
                 printed(coloured_row_2, call.line, call.hour, call.minute, location.c_str(), lu(call.duration),
                         party);
    return r;
}

TEST(CallRows, SameAsSnprintfForRandomCalls)
{
    // The seed is fixed, so a failing call comes up again on the next run.
    std::mt19937 engine(18122026);
    auto number = [&] {
        switch (engine() % 4) {
        case 0:
            return static_cast<std::int32_t>(engine() % 100);
        case 1:
            return static_cast<std::int32_t>(engine());
        case 2:
            return engine() % 2 ? INT32_MIN : INT32_MAX;
        default:
            return -static_cast<std::int32_t>(engine() % 100000);
        }
    };
    // The length runs from 0 to one less than the array. The bytes are 1 to 255, without zero, so
    // the text has just that length, and control bytes and high bytes both occur.
    auto text = [&](char* out, std::size_t size) {
        std::size_t length = engine() % size;
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<char>(1 + engine() % 255);
        out[length] = '\0';
    };
    // A usual call has every number within its column, where the rows are
    // one block with the values put in; one number just outside it takes
    // the rows through their formats again.  Each column's bounds: the
    // lowest and the highest value that fits, and one past each.
    struct column {
        std::int32_t decoded_call::*number;
        std::int32_t lowest, highest;
    };
    // A two-digit column filled with zeros has no room for a sign, so its lowest value is 0, while
    // the line number is padded with blanks and has room for -99. The received and sent columns
    // hold ten digits, enough for 4294967295, so no 32-bit value is too wide for them.
    const column columns[] = {
        {&decoded_call::day, 0, 99},       {&decoded_call::month, 0, 99},     {&decoded_call::year, 0, 9999},
        {&decoded_call::hour, 0, 99},      {&decoded_call::minute, 0, 99},    {&decoded_call::line, -99, 999},
        {&decoded_call::baud, 0, 99999},   {&decoded_call::duration, 0, 99999},
        {&decoded_call::received, INT32_MIN, INT32_MAX}, {&decoded_call::sent, INT32_MIN, INT32_MAX},
    };
    auto within = [&](const column& c) {
        switch (engine() % 4) {
        case 0:
            return c.lowest;
        case 1:
            return c.highest;
        default:
            // Worked out in 64 bits because the full range has 2^32 values, a count that 32 bits
            // cannot hold. For a day it is 0 plus a remainder of 100, so 0 to 99.
            return static_cast<std::int32_t>(c.lowest + static_cast<std::int64_t>(engine() % (static_cast<std::uint64_t>(
                                                             static_cast<std::int64_t>(c.highest) - c.lowest) + 1)));
        }
    };
    // Many calls in one pair of files, so that rows also straddle the buffers' ends.
    captured_pair c;
    rows expected;
    for (int i = 0; i < 5000; ++i) {
        // Zeroed first, since the random texts fill only part of their arrays and the writer reads
        // those whole.
        decoded_call call{};
        for (std::int32_t* n : {&call.line, &call.day, &call.month, &call.year, &call.hour, &call.minute, &call.zone,
                                &call.net, &call.node, &call.point, &call.received, &call.sent, &call.baud,
                                &call.duration})
            *n = number();
        if (engine() % 2 == 0) {
            for (const column& col : columns)
                call.*col.number = within(col);
            if (engine() % 2 == 0) {
                const column& col = columns[engine() % std::size(columns)];
                // The received and sent columns are left as they are: they have no value outside
                // their bounds, and stepping past INT32_MIN or INT32_MAX would overflow.
                if (col.lowest != INT32_MIN)
                    call.*col.number = engine() % 2 ? col.lowest - 1 : col.highest + 1;
            }
        }
        // Without a zone the text is at most 23 characters, as in "User at 4294967295 Baud", so it
        // fits its column. Random zones mostly give longer addresses, which would keep the
        // one-block way from being used often.
        if (engine() % 3 == 0)
            call.zone = 0;
        if (engine() % 5 == 0)
            call.net = 0;
        text(call.system, sizeof call.system);
        text(call.location, sizeof call.location);
        write_call_row_pair(call, c.pair);
        rows r = reference_rows(call);
        expected.plain += r.plain;
        expected.coloured += r.coloured;
    }
    ASSERT_TRUE(c.close());
    // The whole files are compared, so bytes lost or doubled where a buffer ends are found as
    // well.
    EXPECT_EQ(c.plain(), expected.plain);
    EXPECT_EQ(c.coloured(), expected.coloured);
}

}  // namespace
