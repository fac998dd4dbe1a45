// The formatter against printf: every format of the reports, many random arguments.
#include "line_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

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

// The formats reach snprintf as they are, flags the compiler frowns on included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// What snprintf gives: the bytes of a buffer of the size asked for, and the length.
struct printed {
    std::string bytes;
    int length;
};

// Formats at run time into `size` bytes, against snprintf; returns snprintf's.
template <typename... Args>
printed expect_same(const line_format& parsed, const char* format, std::size_t size, const Args&... args)
{
    printed theirs{std::string(size, '\x7F'), 0};
    std::string ours(size, '\x7F');
    theirs.length = std::snprintf(theirs.bytes.data(), size, format, printf_arg(args)...);
    std::size_t our_length = format_line(ours.data(), size, parsed, {our_arg(args)...});
    EXPECT_EQ(our_length, static_cast<std::size_t>(theirs.length)) << format;
    EXPECT_EQ(ours, theirs.bytes) << format;
    // The bound sizes the buffers of the fixed path; a text beyond it would overrun them.
    if (parsed.bounded) {
        EXPECT_LE(static_cast<std::size_t>(theirs.length), parsed.longest) << format;
    }
    return theirs;
}

// The same, and for a bounded format, in the code made for it.  (An element of
// an array cannot be a template argument for clang 14; the titles, which are
// unbounded and have no such code, go through expect_same alone.)
template <const line_format& parsed, typename... Args>
void expect_same_fixed(const char* format, std::size_t size, const Args&... args)
{
    printed theirs = expect_same(parsed, format, size, args...);
    if constexpr (parsed.bounded) {
        char fixed[parsed.longest + 1];
        std::size_t fixed_length = format_fixed_line<parsed>(fixed, our_arg(args)...);
        ASSERT_EQ(fixed_length, static_cast<std::size_t>(theirs.length)) << format;
        if (size > fixed_length) {
            ASSERT_EQ(std::string(fixed, fixed_length + 1), theirs.bytes.substr(0, fixed_length + 1)) << format;
        }
    }
}
#pragma GCC diagnostic pop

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
    const std::size_t full = 512;
    for (int round = 0; round < 3000; ++round) {
        // The first round gives each format its longest text, which must be within its bound.
        r.longest = round == 0;
        // A buffer large enough, the line buffer, and a random one that cuts.
        for (std::size_t size : {full, std::size_t{255}, std::size_t{r.engine() % 160}}) {
            expect_same(title_formats[0], title_1, size, r.text(), r.d());
            expect_same(title_formats[1], title_2, size, r.text(), r.d(), r.d());
            expect_same(title_formats[2], title_3, size, r.text(), r.d(), r.d(), r.d());
            expect_same(title_formats[3], title_4, size, r.text(), r.d());
            expect_same(title_formats[4], title_5, size, r.text(), r.d(), r.d());
            expect_same(title_formats[5], title_6, size, r.text(), r.d(), r.d(), r.d());
            expect_same_fixed<plain_total_format>(plain_total_line, size, r.lu());
            expect_same_fixed<coloured_total_format>(coloured_total_line, size, r.lu());
            expect_same_fixed<plain_row_1_format>(plain_row_1, size, r.d(), r.d(), r.d(), r.text(), r.lu(), r.lu(),
                        r.lu());
            expect_same_fixed<plain_row_2_format>(plain_row_2, size, r.d(), r.d(), r.d(), r.text(), r.lu(), r.text());
            expect_same_fixed<coloured_row_1_format>(coloured_row_1, size, r.d(), r.d(), r.d(), r.text(), r.lu(),
                        r.lu(), r.lu());
            expect_same_fixed<coloured_row_2_format>(coloured_row_2, size, r.d(), r.d(), r.d(), r.text(), r.lu(),
                        r.text());
            expect_same_fixed<address_line_format>(address_format, size, r.u(), r.u(), r.u(), r.u());
            expect_same_fixed<user_line_format>(user_format, size, r.u());
        }
    }
}

TEST(FormatLine, ConversionsAtTheirEdges)
{
    // Flags, widths and precisions the reports do not use today, so that the
    // formatter stays right when a format changes.
    static constexpr char numbers[] = "[%d|%5d|%-5d|%05d|%.0d|%.3d|%8.3d|%-8.3d|%08.3d|%-05d|%u|%08u|%.0u]";
    static constexpr line_format parsed_numbers = parse_line_format(numbers);
    static constexpr char texts[] = "[%s|%.0s|%-6s|%6.2s|%-.1s]";
    static constexpr line_format parsed_texts = parse_line_format(texts);
    for (std::int32_t n : {0, 1, -1, 42, -42, 99999, INT32_MIN, INT32_MAX}) {
        as_int d{n};
        as_unsigned u{n};
        expect_same_fixed<parsed_numbers>(numbers, 200, d, d, d, d, d, d, d, d, d, d, u, u, u);
    }
    for (const char* t : {"", "a", "abcdefgh"}) {
        std::string s(t);
        expect_same_fixed<parsed_texts>(texts, 200, s, s, s, s, s);
    }
}

}  // namespace
