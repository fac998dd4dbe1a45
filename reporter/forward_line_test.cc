// The forward formatter against printf: every format of the rows, many random arguments, and the
// conversions at their edges.
#include "forward_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "line_format_test.h"
#include "printf_reference.h"
#include "row_formats.h"

namespace {

format_arg our_arg(as_int a) { return a.value; }
format_arg our_arg(as_unsigned a) { return a.value; }
format_arg our_arg(as_unsigned_long a) { return a.value; }
format_arg our_arg(const std::string& s) { return s.c_str(); }

// The forward formatter against snprintf.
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
