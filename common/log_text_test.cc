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

}  // namespace
