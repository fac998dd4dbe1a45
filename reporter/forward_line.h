// The forward formatter: a line of a parsed format, whatever its values, put
// piece after piece from its start, exactly the bytes that snprintf gives
// for the same 32-bit values.  A call row is written in two forms with the
// same conversions, so each conversion is rendered on its own, once, and
// both forms are then assembled from the renderings straight into their
// files' buffers: a literal run is a copy of a constant, a rendering is
// copied whole, a constant size, and only its length counted, so that a line
// is a run of fixed-size copies with no test of the format left at run time.
#ifndef TABRIK_FORWARD_LINE_H
#define TABRIK_FORWARD_LINE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "line_format.h"
#include "shown_number.h"

/// One argument: a number for "%d" and "%u" ("%u" prints its unsigned 32-bit
/// value), a zero-terminated text for "%s".
struct format_arg {
    std::int32_t number = 0;
    const char* text = nullptr;

    constexpr format_arg(std::int32_t n) : number(n) {}
    constexpr format_arg(std::uint32_t n) : number(static_cast<std::int32_t>(n)) {}
    constexpr format_arg(const char* t) : text(t) {}
};

/// Room for the text of any one conversion of the rows.
constexpr std::size_t rendered_size = 32;

/// The text of one conversion, rendered once for every form that shows it.
/// Bytes past `length` are undefined but may be copied.
struct rendered_conversion {
    char text[rendered_size];
    std::size_t length;
};

namespace forward_line_detail {

// Pads `body` (a sign, then zeros and digits, or a text) to the width of the conversion.
inline std::size_t put_padded(char* out, const format_piece& c, bool negative, std::size_t zeros, const char* body,
                              std::size_t body_length)
{
    std::size_t shown = (negative ? 1 : 0) + zeros + body_length;
    std::size_t pad = static_cast<std::size_t>(c.width) > shown ? static_cast<std::size_t>(c.width) - shown : 0;
    // "0" pads numbers with zeros after the sign, but not with "-" or a precision.
    bool zero_pad = c.zero && !c.left && c.precision < 0 && c.conversion != 's';
    char* p = out;
    if (!c.left && !zero_pad) {
        std::memset(p, ' ', pad);
        p += pad;
    }
    if (negative)
        *p++ = '-';
    if (zero_pad)
        zeros += pad;
    std::memset(p, '0', zeros);
    p += zeros;
    std::memcpy(p, body, body_length);
    p += body_length;
    if (c.left) {
        std::memset(p, ' ', pad);
        p += pad;
    }
    return static_cast<std::size_t>(p - out);
}

inline std::size_t put_number(char* out, const format_piece& c, std::int32_t value)
{
    signed_magnitude n = split_sign(c, value);
    // A precision of 0 prints no digit for 0; otherwise at least one.
    std::size_t minimum = c.precision < 0 ? 1 : static_cast<std::size_t>(c.precision);
    // The digits with the precision's zeros; the sign goes before any padding zeros.
    char digits[rendered_size];
    const char* first = put_number_before(digits + sizeof digits, {false, n.magnitude}, minimum);
    return put_padded(out, c, n.negative, 0, first, static_cast<std::size_t>(digits + sizeof digits - first));
}

inline std::size_t put_text(char* out, const format_piece& c, const char* text)
{
    // The precision cuts the text; no byte past the cut is read.
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(c.precision) && text[n] != '\0')
        ++n;
    return put_padded(out, c, false, 0, text, n);
}

// The index in `format.pieces` of its conversion number `n`.
constexpr std::size_t conversion_piece(const line_format& format, std::size_t n)
{
    for (std::size_t i = 0; i < format.count; ++i)
        if (format.pieces[i].conversion != 0 && n-- == 0)
            return i;
    throw "no such conversion";
}

template <const line_format& format, std::size_t n>
inline void render_one(rendered_conversion& out, const format_arg& arg)
{
    constexpr std::size_t index = conversion_piece(format, n);
    constexpr const format_piece& piece = format.pieces[index];
    static_assert(longest_conversion(piece) <= rendered_size, "a conversion must fit its rendering");
    if constexpr (piece.conversion == 's')
        out.length = put_text(out.text, piece, arg.text);
    else
        out.length = put_number(out.text, piece, arg.number);
}

// Piece `i` of the format into `out`; returns the bytes put.  A rendered
// conversion is copied whole, a constant size, and only its length counted.
template <const line_format& format, std::size_t i>
inline std::size_t put_piece(char* out, const rendered_conversion* rendered)
{
    constexpr const format_piece& piece = format.pieces[i];
    if constexpr (piece.conversion == 0) {
        std::memcpy(out, format.literal + piece.text, piece.length);
        return piece.length;
    } else {
        constexpr std::size_t n = conversions_before(format, i);
        std::memcpy(out, rendered[n].text, rendered_size);
        return rendered[n].length;
    }
}

}  // namespace forward_line_detail

/// Renders every conversion of `format` from `args`, one argument each.
template <const line_format& format>
void render_conversions(rendered_conversion* out, const format_arg* args)
{
    [&]<std::size_t... n>(std::index_sequence<n...>) {
        (forward_line_detail::render_one<format, n>(out[n], args[n]), ...);
    }(std::make_index_sequence<conversions(format)>());
}

/// Bytes a line may need beyond its longest text while it is put.
constexpr std::size_t line_slack = rendered_size;

/// Puts the line of `format` with its rendered conversions into `out`, which
/// has room for format.longest + line_slack bytes.  Returns the line's length.
template <const line_format& format>
std::size_t put_line(char* out, const rendered_conversion* rendered)
{
    return [&]<std::size_t... i>(std::index_sequence<i...>) {
        std::size_t length = 0;
        ((length += forward_line_detail::put_piece<format, i>(out + length, rendered)), ...);
        return length;
    }(std::make_index_sequence<format.count>());
}

#endif
