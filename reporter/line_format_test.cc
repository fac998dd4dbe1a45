// The compile-time formatter against printf: every format of the rows, many random arguments.
#include "line_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "printf_reference.h"
#include "report_texts.h"

namespace {

// Argument kinds as printf takes them: "%d" an int, "%u" an unsigned, "%lu" an
// unsigned long, each from the same 32-bit value.
struct as_int { std::int32_t value; };
struct as_unsigned { std::int32_t value; };
struct as_unsigned_long { std::int32_t value; };

int printf_arg(as_int a) { return a.value; }
unsigned printf_arg(as_unsigned a) { return static_cast<std::uint32_t>(a.value); }
unsigned long printf_arg(as_unsigned_long a) { return static_cast<std::uint32_t>(a.value); }
const char* printf_arg(const std::string& s) { return s.c_str(); }

format_arg our_arg(as_int a) { return a.value; }
format_arg our_arg(as_unsigned a) { return a.value; }
format_arg our_arg(as_unsigned_long a) { return a.value; }
format_arg our_arg(const std::string& s) { return s.c_str(); }

// The compile-time formatter against snprintf.
template <const line_format& parsed, typename... Args>
void expect_same(const char* format, const Args&... args)
{
    const std::string theirs = printed(format, printf_arg(args)...);
    const format_arg list[] = {our_arg(args)..., format_arg(std::int32_t{0})};
    rendered_conversion rendered[sizeof...(Args) + 1];
    render_conversions<parsed>(rendered, list);
    char ours[parsed.longest + line_slack];
    std::size_t our_length = put_line<parsed>(ours, rendered);
    ASSERT_EQ(std::string(ours, our_length), theirs) << format;
    // The bound sizes the room reserved for a line; a text beyond it would overrun it.
    EXPECT_LE(theirs.size(), parsed.longest) << format;
}

struct random_arguments {
    std::mt19937 engine{20261218};
    bool longest = false;  // every argument at its longest text instead

    std::int32_t number()
    {
        // As "%d" and as "%u" alike, no 32-bit value has a longer text.
        if (longest)
            return INT32_MIN;
        switch (engine() % 6) {
        case 0:
            return static_cast<std::int32_t>(engine() % 10);
        case 1:
            return static_cast<std::int32_t>(engine() % 100000);
        case 2:
            return -static_cast<std::int32_t>(engine() % 1000);
        case 3:
            return static_cast<std::int32_t>(engine());
        case 4:
            return engine() % 2 ? INT32_MIN : INT32_MAX;
        default:
            return static_cast<std::int32_t>(engine() % 2) - 1;
        }
    }
    as_int d() { return {number()}; }
    as_unsigned u() { return {number()}; }
    as_unsigned_long lu() { return {number()}; }
    std::string text()
    {
        static const std::size_t lengths[] = {0, 1, 22, 23, 28, 29, 31, 41, 120};
        std::string t(longest ? 120 : lengths[engine() % (sizeof lengths / sizeof lengths[0])], ' ');
        for (char& c : t)
            c = static_cast<char>(1 + engine() % 255);
        return t;
    }
};

TEST(FormatLine, ProducesWhatSnprintfProduces)
{
    random_arguments r;
    for (int round = 0; round < 3000; ++round) {
        // The first round gives each format its longest text, which must be within its bound.
        r.longest = round == 0;
        expect_same<plain_row_1_format>(plain_row_1, r.d(), r.d(), r.d(), r.text(), r.lu(), r.lu(), r.lu());
        expect_same<plain_row_2_format>(plain_row_2, r.d(), r.d(), r.d(), r.text(), r.lu(), r.text());
        expect_same<coloured_row_1_format>(coloured_row_1, r.d(), r.d(), r.d(), r.text(), r.lu(), r.lu(), r.lu());
        expect_same<coloured_row_2_format>(coloured_row_2, r.d(), r.d(), r.d(), r.text(), r.lu(), r.text());
        expect_same<address_line_format>(address_format, r.u(), r.u(), r.u(), r.u());
        expect_same<user_line_format>(user_format, r.u());
    }
    expect_same<local_line_format>(local_text);
    expect_same<plain_divider_format>(plain_divider_line.data());
    expect_same<coloured_divider_format>(coloured_divider_line.data());
}

// A line of plain numbers put backwards from its end, against snprintf.
template <const line_format& parsed, typename... Args>
void expect_same_backwards(const char* format, const Args&... args)
{
    const std::string theirs = printed(format, printf_arg(args)...);
    char ours[parsed.longest];
    char* end = ours + sizeof ours;
    char* start = put_line_before<parsed>(end, args.value...);
    ASSERT_EQ(std::string(start, end), theirs) << format;
}

TEST(FormatLine, PutBackwardsAsSnprintfWrites)
{
    static constexpr char signed_numbers[] = "%d, %d and %u";
    static constexpr line_format parsed_signed_numbers = parse_line_format(signed_numbers);
    random_arguments r;
    for (int round = 0; round < 3000; ++round) {
        r.longest = round == 0;
        expect_same_backwards<address_line_format>(address_format, r.u(), r.u(), r.u(), r.u());
        expect_same_backwards<user_line_format>(user_format, r.u());
        expect_same_backwards<parsed_signed_numbers>(signed_numbers, r.d(), r.d(), r.u());
    }
    expect_same_backwards<local_line_format>(local_text);
    expect_same_backwards<parsed_signed_numbers>(signed_numbers, as_int{0}, as_int{INT32_MIN}, as_unsigned{0});
}

TEST(FormatLine, ConversionsAtTheirEdges)
{
    // Flags, widths and precisions the reports do not use today, so that the
    // formatter stays right when a format changes.
    static constexpr char numbers[] = "[%d|%5d|%-5d|%05d|%.0d|%.3d|%8.3d|%-8.3d|%08.3d|%-05d|%u|%08u|%.0u]";
    static constexpr line_format parsed_numbers = parse_line_format(numbers);
    static constexpr char texts[] = "[%.9s|%.0s|%-6.4s|%6.2s|%-.1s]\n\n";
    static constexpr line_format parsed_texts = parse_line_format(texts);
    for (std::int32_t n : {0, 1, -1, 42, -42, 99999, INT32_MIN, INT32_MAX}) {
        as_int d{n};
        as_unsigned u{n};
        expect_same<parsed_numbers>(numbers, d, d, d, d, d, d, d, d, d, d, u, u, u);
    }
    for (const char* t : {"", "a", "abcdefgh"}) {
        std::string s(t);
        expect_same<parsed_texts>(texts, s, s, s, s, s);
    }
}

}  // namespace
