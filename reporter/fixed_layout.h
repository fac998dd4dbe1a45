// The fixed layout: lines whose every conversion shows exactly its width, as
// a call row pair's do for the usual call.  Such lines are one constant
// block of bytes, built at compile time from the formats themselves, with a
// place at a known offset for each conversion; a line is a copy of the block
// and its values put straight into their places, with no length to count
// and no padding to work out.  Whether a number fits its place is one range
// test; lines with a value that does not fit go through the forward
// formatter (forward_line.h) instead, which gives the same bytes.
#ifndef TABRIK_FIXED_LAYOUT_H
#define TABRIK_FIXED_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "byte_words.h"
#include "decimal_digits.h"
#include "line_format.h"
#include "shown_number.h"

namespace fixed_layout_detail {

// A conversion's place: a text as wide as its precision, or a number
// padded on the left; anything else has no fixed width.
consteval void check_fixed(const format_piece& c)
{
    if (c.conversion == 's' && c.width != c.precision)
        throw "a text of a fixed layout needs its width as its precision";
    if (c.conversion != 's' && (c.left || c.width < 1 || c.width > 10 || c.precision > c.width))
        throw "a number of a fixed layout is padded on the left to at most 10 places";
}

}  // namespace fixed_layout_detail

/// The bytes of a fixed layout of `Conversions` places in all.
template <std::size_t Size, std::size_t Conversions>
struct fixed_layout {
    char bytes[Size] = {};
    std::size_t place[Conversions] = {};   // where each conversion's place starts
    format_piece piece[Conversions] = {};  // and the conversion it is for
};

/// Copies `N` bytes, a constant, in pieces of 16, each a statement of its
/// own: the compiler makes one copy of that size, or a loop of them, a
/// `rep movs`, slow to start for a line or two.
template <std::size_t N>
inline void copy_fixed(char* out, const char* in)
{
    static_assert(N >= 16);
    [&]<std::size_t... i>(std::index_sequence<i...>) {
        (std::memcpy(out + 16 * i, in + 16 * i, 16), ...);
    }(std::make_index_sequence<N / 16>());
    if constexpr (N % 16 != 0)
        std::memcpy(out + N - 16, in + N - 16, 16);
}

/// The length of a format's lines when each conversion shows its width.
constexpr std::size_t fixed_length(const line_format& format)
{
    std::size_t length = format.literal_length;
    for (std::size_t i = 0; i < format.count; ++i)
        length += static_cast<std::size_t>(format.pieces[i].width);
    return length;
}

/// The fixed layout of the lines of `formats`, one after the other: their
/// literal runs, with blanks in the conversions' places.
template <const line_format&... formats>
consteval auto lay_out_fixed()
{
    fixed_layout<(fixed_length(formats) + ...), (conversions(formats) + ...)> layout;
    std::size_t length = 0;
    std::size_t n = 0;
    for (const line_format* format : {&formats...}) {
        for (std::size_t i = 0; i < format->count; ++i) {
            const format_piece& piece = format->pieces[i];
            if (piece.conversion == 0) {
                for (std::size_t j = 0; j < piece.length; ++j)
                    layout.bytes[length++] = format->literal[piece.text + j];
                continue;
            }
            fixed_layout_detail::check_fixed(piece);
            layout.piece[n] = piece;
            layout.place[n++] = length;
            for (int j = 0; j < piece.width; ++j)
                layout.bytes[length++] = ' ';
        }
    }
    return layout;
}

/// True when the number `value` of place `at` of `layout` shows exactly its width.
template <const auto& layout, std::size_t at>
constexpr bool fits_fixed(std::int32_t value)
{
    constexpr const format_piece& c = layout.piece[at];
    constexpr auto width = static_cast<std::size_t>(c.width);
    // The values that fit are one range: up to width digits, and a sign
    // where one is left room beside the digits the precision asks for.
    constexpr int minimum = c.precision < 0 ? 1 : c.precision;
    constexpr std::int64_t highest = power_of_ten(width) - 1;
    constexpr std::int64_t lowest = c.conversion == 'd' && minimum < c.width ? 1 - power_of_ten(width - 1) : 0;
    std::int64_t v = c.conversion == 'd' ? std::int64_t{value} : std::int64_t{static_cast<std::uint32_t>(value)};
    return v >= lowest && v <= highest;
}

/// Puts the number `value`, which fits, into place `at` of `layout` at
/// `line`, whose blanks are there already.
template <const auto& layout, std::size_t at>
inline void put_fixed_number(char* line, std::int32_t value)
{
    constexpr const format_piece& c = layout.piece[at];
    char* place = line + layout.place[at];
    signed_magnitude n = split_sign(c, value);
    if constexpr (c.precision == c.width) {
        std::uint32_t m = n.magnitude;
        // Every place a digit, as in a date: pairs of them, no loop, no test.
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            ((std::memcpy(place + c.width - 2 * (k + 1), digit_pair(m % 100), 2), m /= 100), ...);
        }(std::make_index_sequence<static_cast<std::size_t>(c.width) / 2>());
        if constexpr (c.width % 2 != 0)
            *place = static_cast<char>('0' + m);
    } else {
        // Zeros up to the precision, or up to the width for a "0" flag without one.
        constexpr bool zero_pad = c.zero && c.precision < 0;
        const int minimum = zero_pad ? c.width - (n.negative ? 1 : 0) : (c.precision < 0 ? 1 : c.precision);
        put_number_before(place + c.width, n, static_cast<std::size_t>(minimum));
    }
}

/// Puts a text into place `at` of `layout` at `line`, which is left-aligned:
/// the text's bytes, blanks after them, stand in `shown`, 8 bytes a word,
/// the lowest first.
template <const auto& layout, std::size_t at, std::size_t K>
inline void put_fixed_text(char* line, const std::uint64_t (&shown)[K])
{
    constexpr const format_piece& c = layout.piece[at];
    constexpr auto width = static_cast<std::size_t>(c.width);
    static_assert(c.left && width <= 8 * K, "a left-aligned text that holds the place's width");
    char* place = line + layout.place[at];
    [&]<std::size_t... k>(std::index_sequence<k...>) {
        (store_bytes<(width - 8 * k < 8 ? width - 8 * k : 8)>(place + 8 * k, shown[k]), ...);
    }(std::make_index_sequence<(width + 7) / 8>());
}

#endif
