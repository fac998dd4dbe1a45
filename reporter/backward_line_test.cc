// The backwards writer against printf: the remote-party texts and signed numbers, many random arguments.
#include "backward_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "line_format_test.h"
#include "printf_reference.h"
#include "row_formats.h"

namespace {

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

}  // namespace
