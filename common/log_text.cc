#include "log_text.h"

#include <cstddef>
#include <cstring>

namespace {

// The bytes of the UTF-8 character that starts `text`, 0 when none does: no
// overlong form, no surrogate, nothing past U+10FFFF.
std::size_t utf8_length(const unsigned char* text)
{
    unsigned char lead = text[0];
    std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // The range of the second byte narrows where the lead alone does not exclude the forms above.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t i = 1; i < length; ++i)
        if (text[i] < (i == 1 ? low : 0x80) || text[i] > (i == 1 ? high : 0xBF))
            return 0;
    return length;
}

}  // namespace

void show_control_bytes(char* line)
{
    auto* text = reinterpret_cast<unsigned char*>(line);
    std::size_t kept = 0;
    for (std::size_t i = 0; text[i] != '\0';) {
        std::size_t length = utf8_length(text + i);
        bool control = length == 2 ? text[i] == 0xC2 && text[i + 1] <= 0x9F
                                   : length == 0 && (text[i] < 0x20 || text[i] == 0x7F ||
                                                     (text[i] >= 0x80 && text[i] <= 0x9F));
        if (length == 0)
            length = 1;
        if (control) {
            text[kept++] = '?';
        } else {
            std::memmove(text + kept, text + i, length);
            kept += length;
        }
        i += length;
    }
    text[kept] = '\0';
}
