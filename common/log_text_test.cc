#include "log_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ShowControlBytes, EveryControlBecomesOneQuestionMark)
{
    struct line_case {
        const char* line;
        const char* shown;
    };
    const line_case cases[] = {
        {"ENVS2.BAT: cannot write: Disk full", "ENVS2.BAT: cannot write: Disk full"},
        {"C0 \x1b[2J and DEL \x7f", "C0 ?[2J and DEL ?"},
        {"raw CSI \x9b" "2J, raw NEL \x85, raw \x80 and \x9f", "raw CSI ?2J, raw NEL ?, raw ? and ?"},
        {"UTF-8 CSI \xc2\x9b" "2J, NEL \xc2\x85, \xc2\x80 and \xc2\x9f", "UTF-8 CSI ?2J, NEL ?, ? and ?"},
        // Characters whose UTF-8 holds bytes of the C1 range stay whole.
        {"\xc3\x9f \xc3\x9c \xe2\x82\xac \xf0\x9f\x93\x9e", "\xc3\x9f \xc3\x9c \xe2\x82\xac \xf0\x9f\x93\x9e"},
        {"no-break space \xc2\xa0 and Latin-1 \xfc", "no-break space \xc2\xa0 and Latin-1 \xfc"},
        // An overlong form of CSI, or a lead byte cut short, is no character: its bytes are judged alone.
        {"\xe0\x82\x9b \xc2", "\xe0?? \xc2"},
    };
    for (const line_case& c : cases) {
        char line[128];
        std::snprintf(line, sizeof line, "%s", c.line);
        show_control_bytes(line);
        EXPECT_STREQ(line, c.shown) << c.line;
    }
}

// Each edge of a valid sequence, with a byte of the C1 range inside: kept
// whole inside the edge, its bytes judged alone just outside it.
TEST(ShowControlBytes, TheEdgesOfAValidCharacter)
{
    struct line_case {
        const char* line;
        const char* shown;
    };
    const line_case cases[] = {
        // Two bytes: C0 and C1 lead only overlong forms; DF is the last lead.
        {"\xc0\x9b", "\xc0?"},
        {"\xc1\x9b", "\xc1?"},
        {"\xdf\x9b", "\xdf\x9b"},
        // Three bytes: after E0 the second byte from A0 on, below that overlong.
        {"\xe0\x9f\x9b", "\xe0??"},
        {"\xe0\xa0\x9b", "\xe0\xa0\x9b"},
        {"\xe1\x80\x9b", "\xe1\x80\x9b"},
        {"\xef\xbf\x9b", "\xef\xbf\x9b"},
        // After ED, A0 to BF are the surrogates.
        {"\xed\x9f\x9b", "\xed\x9f\x9b"},
        {"\xed\xa0\x9b", "\xed\xa0?"},
        {"\xed\xbf\x9b", "\xed\xbf?"},
        {"\xee\xbf\x9b", "\xee\xbf\x9b"},
        // The continuation bytes 80 to BF, wherever they stand.
        {"\xe2\x9b\x80", "\xe2\x9b\x80"},
        {"\xe2\x9b\xbf", "\xe2\x9b\xbf"},
        {"\xe2\x9b\x7f", "\xe2??"},
        {"\xe2\x9b\xc0", "\xe2?\xc0"},
        {"\xe2\xc0\x9b", "\xe2\xc0?"},
        // Four bytes: after F0 the second byte from 90 on, after F4 up to 8F
        // (U+10FFFF); nothing leads from F5 on.
        {"\xf0\x8f\x9b\x9b", "\xf0???"},
        {"\xf0\x90\x9b\x9b", "\xf0\x90\x9b\x9b"},
        {"\xf3\xbf\x9b\x9b", "\xf3\xbf\x9b\x9b"},
        {"\xf4\x8f\x9b\x9b", "\xf4\x8f\x9b\x9b"},
        {"\xf4\x90\x9b\x9b", "\xf4???"},
        {"\xf5\x80\x9b\x9b", "\xf5???"},
        {"\xf0\xa0\x9b\x7f", "\xf0\xa0??"},
        // A sequence cut short by the line's end.
        {"end \xe2\x9b", "end \xe2?"},
        {"end \xf0\x9f\x93", "end \xf0??"},
    };
    for (const line_case& c : cases) {
        char line[128];
        std::snprintf(line, sizeof line, "%s", c.line);
        show_control_bytes(line);
        EXPECT_STREQ(line, c.shown) << c.line;
    }
}

}  // namespace
