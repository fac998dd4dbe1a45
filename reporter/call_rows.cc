// A call's rows are written one of two ways: the usual call, whose every
// value shows exactly its column's width, as one block of each form with
// the values put into their places; any other through the formats, piece by
// piece.  Both give the same bytes.
#include "call_rows.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "backward_line.h"
#include "byte_words.h"
#include "fixed_layout.h"
#include "forward_line.h"
#include "row_formats.h"

namespace {

constexpr std::size_t longest_remote_party = std::max(
    {address_line_format.longest, user_line_format.longest, local_line_format.longest});

// The remote-party text of `call` put so that it ends at `end`, which has
// longest_remote_party bytes before it; where the text starts.
char* put_remote_party_before(const decoded_call& call, char* end)
{
    if (call.zone != 0)
        return put_line_before<address_line_format>(end, call.zone, call.net, call.node, call.point);
    if (call.net != 0)
        return put_line_before<user_line_format>(end, call.net);
    return put_line_before<local_line_format>(end);
}

// The remote-party text from `start` to `end` cut to its buffer: the 23
// characters shown are the same.
void cut_remote_party(const char* start, const char* end, char (&text)[remote_party_size])
{
    auto length = static_cast<std::size_t>(end - start);
    length = length < sizeof text ? length : sizeof text - 1;
    std::memcpy(text, start, length);
    text[length] = '\0';
}

}  // namespace

void format_remote_party(const decoded_call& call, char (&text)[remote_party_size])
{
    char whole[longest_remote_party];
    char* end = whole + sizeof whole;
    cut_remote_party(put_remote_party_before(call, end), end, text);
}

namespace {

// The divider and both rows of a call in each form as one block, for the
// usual call, whose every value shows exactly the width of its column.
constexpr auto plain_pair = lay_out_fixed<plain_divider_format, plain_row_1_format, plain_row_2_format>();
constexpr auto coloured_pair = lay_out_fixed<coloured_divider_format, coloured_row_1_format, coloured_row_2_format>();

// The places of a call row pair, in the order of the rows' conversions and
// so of their arguments below: the first row's, then the second's (the
// divider has none).  The same in both forms.
namespace place {
enum : std::size_t {
    day, month, year, system, baud, received, sent,
    line, hour, minute, location, duration, remote_party,
    count
};
}  // namespace place

static_assert(std::size(plain_pair.place) == place::count && std::size(coloured_pair.place) == place::count);
static_assert(conversions(plain_divider_format) == 0 && conversions(plain_row_1_format) == place::line);

// What each place holds: a text at the texts' places, a number at the others.
consteval bool places_hold_their_values(const auto& layout)
{
    for (std::size_t i = 0; i < place::count; ++i) {
        bool text = i == place::system || i == place::location || i == place::remote_party;
        if ((layout.piece[i].conversion == 's') != text)
            return false;
    }
    return true;
}
static_assert(places_hold_their_values(plain_pair) && places_hold_their_values(coloured_pair));

constexpr std::size_t shown_words = 4;

// The first `width` bytes of `text` up to its first zero byte, then blanks
// to the end of `shown`.  Texts from callers and remote systems must not
// carry escape sequences or line ends onto the report reader's terminal:
// each control byte (below a blank, and 0x7F) is shown as "?".
template <std::size_t width, std::size_t N>
void show_text(const char (&text)[N], std::uint64_t (&shown)[shown_words])
{
    static_assert(width <= 8 * shown_words && 8 * shown_words <= N);
    std::size_t n = width;
    for (std::size_t k = 0; k < shown_words; ++k)
        shown[k] = load_bytes<8>(text + 8 * k);
    for (std::size_t k = 0; k < shown_words; ++k) {
        if (std::uint64_t zero = zero_bytes(shown[k])) {
            std::size_t first = 8 * k + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
            n = first < width ? first : width;
            break;
        }
    }
    for (std::size_t k = 0; k < shown_words; ++k) {
        std::uint64_t word = shown[k];
        std::uint64_t control = whole_bytes(bytes_below(word, ' ') | zero_bytes(word ^ (0x7F * byte_ones)));
        word = (word & ~control) | ('?' * byte_ones & control);
        std::size_t from = 8 * k;
        std::uint64_t keep = n <= from ? 0 : low_bytes(n - from);
        shown[k] = (word & keep) | (' ' * byte_ones & ~keep);
    }
}

// The text of place `i` as it is shown, zero-terminated, for its format.
template <std::size_t i, std::size_t N>
void show_column_text(const char (&text)[N], char (&shown)[8 * shown_words + 1])
{
    constexpr auto width = static_cast<std::size_t>(plain_pair.piece[i].width);
    std::uint64_t words[shown_words];
    show_text<width>(text, words);
    for (std::size_t k = 0; k < shown_words; ++k)
        store_bytes<8>(shown + 8 * k, words[k]);
    shown[width] = '\0';
}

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

// Any call, whatever its values: each line through its format.
void write_formatted_row_pair(const decoded_call& call, const char (&remote_party)[remote_party_size],
                              report_pair& pair)
{
    // As shown, padded to their columns with blanks: the formats pad them so.
    char system[8 * shown_words + 1];
    char location[8 * shown_words + 1];
    show_column_text<place::system>(call.system, system);
    show_column_text<place::location>(call.location, location);

    write_rendered_line<plain_divider_format>(pair.plain, nullptr);
    write_rendered_line<coloured_divider_format>(pair.coloured, nullptr);
    write_row<plain_row_1_format, coloured_row_1_format>(
        pair, {call.day, call.month, call.year, system, call.baud, call.received, call.sent});
    write_row<plain_row_2_format, coloured_row_2_format>(
        pair, {call.line, call.hour, call.minute, location, call.duration, remote_party});
}

bool fits_fixed_layout(const decoded_call& call)
{
    return fits_fixed<plain_pair, place::day>(call.day) && fits_fixed<plain_pair, place::month>(call.month) &&
           fits_fixed<plain_pair, place::year>(call.year) && fits_fixed<plain_pair, place::baud>(call.baud) &&
           fits_fixed<plain_pair, place::received>(call.received) && fits_fixed<plain_pair, place::sent>(call.sent) &&
           fits_fixed<plain_pair, place::line>(call.line) && fits_fixed<plain_pair, place::hour>(call.hour) &&
           fits_fixed<plain_pair, place::minute>(call.minute) &&
           fits_fixed<plain_pair, place::duration>(call.duration);
}

template <std::size_t i, std::size_t N>
void put_text(char* plain, const char (&text)[N])
{
    std::uint64_t shown[shown_words];
    show_text<static_cast<std::size_t>(plain_pair.piece[i].width)>(text, shown);
    put_fixed_text<plain_pair, i>(plain, shown);
}

// The coloured lines: their block, and each place copied from the plain
// lines, once all of those are put (a copy straight after the bytes were
// put would wait for them).
void copy_places(const char* plain, char* coloured)
{
    copy_fixed<sizeof coloured_pair.bytes>(coloured, coloured_pair.bytes);
    [&]<std::size_t... i>(std::index_sequence<i...>) {
        static_assert(((plain_pair.piece[i].width == coloured_pair.piece[i].width) && ...));
        (std::memcpy(coloured + coloured_pair.place[i], plain + plain_pair.place[i],
                     static_cast<std::size_t>(plain_pair.piece[i].width)),
         ...);
    }(std::make_index_sequence<std::size(plain_pair.place)>());
}

constexpr auto remote_party_width = static_cast<std::size_t>(plain_pair.piece[place::remote_party].width);
static_assert(!plain_pair.piece[place::remote_party].left, "the remote party is put right-aligned");

// `remote_party`: the remote party's place as it is shown, right-aligned.
void write_fixed_row_pair(const decoded_call& call, const char* remote_party, report_pair& pair)
{
    char* plain = reserve_report_bytes(pair.plain, sizeof plain_pair.bytes);
    copy_fixed<sizeof plain_pair.bytes>(plain, plain_pair.bytes);
    put_fixed_number<plain_pair, place::day>(plain, call.day);
    put_fixed_number<plain_pair, place::month>(plain, call.month);
    put_fixed_number<plain_pair, place::year>(plain, call.year);
    put_text<place::system>(plain, call.system);
    put_fixed_number<plain_pair, place::baud>(plain, call.baud);
    put_fixed_number<plain_pair, place::received>(plain, call.received);
    put_fixed_number<plain_pair, place::sent>(plain, call.sent);
    put_fixed_number<plain_pair, place::line>(plain, call.line);
    put_fixed_number<plain_pair, place::hour>(plain, call.hour);
    put_fixed_number<plain_pair, place::minute>(plain, call.minute);
    put_text<place::location>(plain, call.location);
    put_fixed_number<plain_pair, place::duration>(plain, call.duration);
    // The last, so that the bytes just put into it can be read back without a wait.
    std::memcpy(plain + plain_pair.place[place::remote_party], remote_party, remote_party_width);
    commit_report_bytes(pair.plain, sizeof plain_pair.bytes);
    char* coloured = reserve_report_bytes(pair.coloured, sizeof coloured_pair.bytes);
    copy_places(plain, coloured);
    commit_report_bytes(pair.coloured, sizeof coloured_pair.bytes);
}

}  // namespace

void write_call_row_pair(const decoded_call& call, report_pair& pair)
{
    // The remote party put backwards from the end of its place's blanks.
    char party[longest_remote_party + remote_party_width];
    char* end = party + sizeof party;
    std::memset(end - remote_party_width, ' ', remote_party_width);
    const char* start = put_remote_party_before(call, end);
    if (static_cast<std::size_t>(end - start) <= remote_party_width && fits_fixed_layout(call)) {
        write_fixed_row_pair(call, end - remote_party_width, pair);
    } else {
        char remote_party[remote_party_size];
        cut_remote_party(start, end, remote_party);
        write_formatted_row_pair(call, remote_party, pair);
    }
}
