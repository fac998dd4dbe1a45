#include "call_rows.h"

#include <cstdio>
#include <cstring>

#include "report_page.h"

namespace {

constexpr char plain_row_1[] =
    "\xB3 %02.2d.%02.2d.%04.4d \xB3 %-22.22s       \xB3 %5lu \xB3 %10lu \xB3 %10lu \xB3\n";
constexpr char plain_row_2[] =
    "\xB3 %3d  %02.2d:%02.2d \xB3 %-28.28s \xB3 %5lu \xB3 %23.23s \xB3\n";
constexpr char coloured_row_1[] =
    "\033[1;37m\xB3 \033[1;34m%02.2d.%02.2d.%04.4d \033[1;37m\xB3 \033[1;33m%-22.22s       \033[1;37m\xB3 "
    "\033[1;32m%5lu \033[1;37m\xB3 \033[1;32m%10lu \033[1;37m\xB3 \033[1;31m%10lu \033[1;37m\xB3\n";
constexpr char coloured_row_2[] =
    "\033[1;37m\xB3 \033[1;36m%3d  \033[1;35m%02.2d:%02.2d \033[1;37m\xB3 \033[1;34m%-28.28s \033[1;37m\xB3 "
    "\033[1;32m%5lu \033[1;37m\xB3 \033[1;33m%23.23s \033[1;37m\xB3\n";

constexpr line_format plain_row_1_format = parse_line_format(plain_row_1);
constexpr line_format plain_row_2_format = parse_line_format(plain_row_2);
constexpr line_format coloured_row_1_format = parse_line_format(coloured_row_1);
constexpr line_format coloured_row_2_format = parse_line_format(coloured_row_2);

static_assert(sizeof plain_row_1 == 65 + 1 && sizeof plain_row_2 == 51 + 1);
static_assert(sizeof coloured_row_1 == 142 + 1 && sizeof coloured_row_2 == 121 + 1);

constexpr char address_format[] = "%u:%u/%u.%u";
constexpr char user_format[] = "User at %u Baud";
constexpr char local_text[] = "User logged on locally";
constexpr line_format address_line_format = parse_line_format(address_format);
constexpr line_format user_line_format = parse_line_format(user_format);

// Texts from callers and remote systems must not carry escape sequences or
// line ends onto the report reader's terminal.
template <std::size_t N>
void make_printable(const char (&text)[N], char (&shown)[N])
{
    std::size_t i = 0;
    for (; i < N - 1 && text[i] != '\0'; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        shown[i] = (c < 0x20 || c == 0x7F) ? '?' : text[i];
    }
    shown[i] = '\0';
}

}  // namespace

void format_remote_party(const decoded_call& call, char (&text)[remote_party_size])
{
    // A text cut at the end of its buffer is still right in the 23 characters shown.
    if (call.zone != 0)
        (void)format_line(text, sizeof text, address_line_format, {call.zone, call.net, call.node, call.point});
    else if (call.net != 0)
        (void)format_line(text, sizeof text, user_line_format, {call.net});
    else
        std::memcpy(text, local_text, sizeof local_text);
}

void write_call_row_pair(const decoded_call& call, report_pair& pair)
{
    char system[sizeof call.system];
    char location[sizeof call.location];
    char remote_party[remote_party_size];
    make_printable(call.system, system);
    make_printable(call.location, location);

    write_report_text(pair.coloured, coloured_divider_line, std::strlen(coloured_divider_line));
    write_report_text(pair.plain, plain_divider_line, std::strlen(plain_divider_line));
    format_remote_party(call, remote_party);
    write_report_line(pair.plain, plain_row_1_format,
                      {call.day, call.month, call.year, system, call.baud, call.received, call.sent});
    write_report_line(pair.plain, plain_row_2_format,
                      {call.line, call.hour, call.minute, location, call.duration, remote_party});
    write_report_line(pair.coloured, coloured_row_1_format,
                      {call.day, call.month, call.year, system, call.baud, call.received, call.sent});
    write_report_line(pair.coloured, coloured_row_2_format,
                      {call.line, call.hour, call.minute, location, call.duration, remote_party});
}
