#include "call_rows.h"

#include <cstring>

#include "report_texts.h"

namespace {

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
    // Formatted whole, then cut to its buffer: the 23 characters shown are the same.
    char whole[address_line_format.longest + line_slack + 1];
    std::size_t length;
    if (call.zone != 0)
        length = format_fixed_line<address_line_format>(whole, call.zone, call.net, call.node, call.point);
    else if (call.net != 0)
        length = format_fixed_line<user_line_format>(whole, call.net);
    else
        length = format_fixed_line<local_line_format>(whole);
    length = length < sizeof text ? length : sizeof text - 1;
    std::memcpy(text, whole, length);
    text[length] = '\0';
}

namespace {

// One row in both forms, each conversion rendered once.
template <const line_format& plain, const line_format& coloured, std::size_t N>
void write_row(report_pair& pair, const format_arg (&args)[N])
{
    static_assert(N == conversions(plain) && same_conversions(plain, coloured));
    rendered_conversion rendered[N];
    render_conversions<plain>(rendered, args);
    write_rendered_line<plain>(pair.plain, rendered);
    write_rendered_line<coloured>(pair.coloured, rendered);
}

}  // namespace

void write_call_row_pair(const decoded_call& call, report_pair& pair)
{
    char system[sizeof call.system];
    char location[sizeof call.location];
    char remote_party[remote_party_size];
    make_printable(call.system, system);
    make_printable(call.location, location);
    format_remote_party(call, remote_party);

    write_rendered_line<plain_divider_format>(pair.plain, nullptr);
    write_rendered_line<coloured_divider_format>(pair.coloured, nullptr);
    write_row<plain_row_1_format, coloured_row_1_format>(
        pair, {call.day, call.month, call.year, system, call.baud, call.received, call.sent});
    write_row<plain_row_2_format, coloured_row_2_format>(
        pair, {call.line, call.hour, call.minute, location, call.duration, remote_party});
}
