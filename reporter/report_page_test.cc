/*
 * These tests write page heads and feet into a captured pair and compare the bytes of both forms
 * with expected texts. Each test calls the writers, closes the pair and checks that this worked,
 * and only then reads what was captured. Expected texts passed through report_bytes end their
 * lines with a bare LF, while those built by hand spell out CR LF. The cases cover a page without
 * calls, the title of each kind, the longest system name and totals up to the 32-bit limit.
 */
#include "report_page.h"

#include <gtest/gtest.h>

#include <string>

#include "captured_pair.h"
#include "report_run.h"
#include "test_files.h"
#include "expected_texts.h"

namespace {

// Converted once and shared: the head rows depend on neither kind, system name nor date, so the
// title tests append the same rows to every title.
const std::string plain_heads = report_bytes(plain_head_rows);
const std::string coloured_heads = report_bytes(coloured_head_rows);

TEST(ReportPage, KindThreeWithoutCallsIsTheWholePage)
{
    captured_pair c;
    // Kind numbers start at 1 and the table at 0, so kind 3 is entry 2. The date is day, month,
    // year, with the year counted from 1900.
    write_page_head(report_kinds[2], "Beispielbox", run_date{7, 5, 97}, c.pair);
    write_page_foot(0, c.pair);
    ASSERT_TRUE(c.close());

    // With no call rows between them, the divider that opens the foot directly follows the second
    // head row.
    EXPECT_EQ(c.plain(), report_bytes(
        "\033[2J\n"
        "         Ausgehende Anrufe der Beispielbox am 07.05.97\n"
        "\n"
        "│      Datum │ System                       │ Baud  │ empfangen  │  gesendet  │\n"
        "│ Line  Zeit │ Ort                          │ Dauer │              Nodenummer │\n"
        "├─────────────────────────────────────────────────────────────────────────────┤\n"
        "│                           Gesamtzahl Anrufe: 0                              │\n"
        "└─────────────────────────────────────────────────────────────────────────────┘\n"
        "               TABRIK Anrufstatistik " TABRIK_VERSION " \n"
        "\n"));
    // The title carries no colour codes here either, since both files get the same title bytes.
    EXPECT_EQ(c.coloured(), report_bytes(
        "\033[2J\n"
        "         Ausgehende Anrufe der Beispielbox am 07.05.97\n"
        "\n") + coloured_heads + report_bytes(
        "\033[1;37m├─────────────────────────────────────────────────────────────────────────────┤\n"
        "\033[1;37m│                           \033[1;32mGesamtzahl Anrufe: \033[1;32m0                              \033[1;37m│\n"
        "\033[1;37m└─────────────────────────────────────────────────────────────────────────────┘\n"
        "\033[4;37m               TABRIK Anrufstatistik " TABRIK_VERSION " \033[1;37m\n"
        "\n"));
}

TEST(ReportPage, TitlesOfEveryKind)
{
    struct title_case {
        int kind;
        run_date date;
        const char* title_line;
    };
    const title_case cases[] = {
        {1, {7, 5, 97}, "            Ausgehende Anrufe der Box im Jahre 97"},
        {2, {7, 5, 97}, "          Ausgehende Anrufe der Box in 05/97"},
        {3, {7, 5, 97}, "         Ausgehende Anrufe der Box am 07.05.97"},
        {4, {7, 5, 97}, "            Eingehende Anrufe bei der Box im Jahre 97"},
        {5, {7, 5, 97}, "         Eingehende Anrufe bei der Box in 05/97"},
        {6, {7, 5, 97}, "       Eingehende Anrufe bei der Box am 07.05.97"},
        // From 2000 on the titles show the year of the century.
        {1, {3, 1, 100}, "            Ausgehende Anrufe der Box im Jahre 00"},
        {5, {3, 1, 100}, "         Eingehende Anrufe bei der Box in 01/00"},
        {6, {18, 12, 126}, "       Eingehende Anrufe bei der Box am 18.12.26"},
        {3, {31, 10, 109}, "         Ausgehende Anrufe der Box am 31.10.09"},
    };
    for (const title_case& t : cases) {
        // A fresh pair for each case, so that the text read back holds this one head alone.
        captured_pair c;
        write_page_head(report_kinds[t.kind - 1], "Box", t.date, c.pair);
        ASSERT_TRUE(c.close());
        std::string title = "\033[2J\r\n" + std::string(t.title_line) + "\r\n\r\n";
        EXPECT_EQ(c.plain(), title + plain_heads) << "kind " << t.kind;
        EXPECT_EQ(c.coloured(), title + coloured_heads) << "kind " << t.kind;
    }
}

TEST(ReportPage, LongSystemNameLengthensOnlyTheTitle)
{
    captured_pair c;
    // 120 characters is the most that the compile-time check of the line buffer allows for a name,
    // so the title must come out uncut.
    const std::string name(120, 'N');
    write_page_head(report_kinds[3], name.c_str(), run_date{1, 1, 126}, c.pair);
    ASSERT_TRUE(c.close());
    EXPECT_EQ(c.plain(), "\033[2J\r\n            Eingehende Anrufe bei der " + name + " im Jahre 26\r\n\r\n" + plain_heads);
}

// The second line of a text of CR LF lines, with its line end.
std::string second_line(const std::string& text)
{
    // Skips the first line and its two end bytes: for "ab\r\ncd\r\n" start is 4 and the result
    // "cd\r\n". The text must hold at least two complete lines.
    std::size_t start = text.find("\r\n") + 2;
    return text.substr(start, text.find("\r\n", start) + 2 - start);
}

TEST(ReportPage, TotalLineKeepsItsWidthForEveryCount)
{
    struct total_case {
        std::uint32_t calls;
        const char* plain;     // the total line of each form, whole
        const char* coloured;
    };
    // Digits and padding together fill 31 columns: 1 takes 30 spaces, 12345 takes 26, and
    // 4294967295, the largest count the type holds, takes 21.
    const total_case cases[] = {
        {1, "│                           Gesamtzahl Anrufe: 1                              │\n",
         "\033[1;37m│                           \033[1;32mGesamtzahl Anrufe: \033[1;32m1                              "
         "\033[1;37m│\n"},
        {12345, "│                           Gesamtzahl Anrufe: 12345                          │\n",
         "\033[1;37m│                           \033[1;32mGesamtzahl Anrufe: \033[1;32m12345                          "
         "\033[1;37m│\n"},
        {4294967295u, "│                           Gesamtzahl Anrufe: 4294967295                     │\n",
         "\033[1;37m│                           \033[1;32mGesamtzahl Anrufe: \033[1;32m4294967295                     "
         "\033[1;37m│\n"},
    };
    for (const total_case& t : cases) {
        captured_pair c;
        write_page_foot(t.calls, c.pair);
        ASSERT_TRUE(c.close());
        // The foot of each form begins with its divider, so the total is the second line.
        EXPECT_EQ(second_line(c.plain()), report_bytes(t.plain)) << t.calls;
        EXPECT_EQ(second_line(c.coloured()), report_bytes(t.coloured)) << t.calls;
    }
}

}  // namespace
