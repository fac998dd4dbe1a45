#include "line_format.h"

#include <cstring>

namespace {

// Appends to the output.  A checked output counts what does not fit, as
// snprintf does; an unchecked one serves a format whose longest text fits.
template <bool checked>
struct output {
    char* out;
    std::size_t size;
    std::size_t length = 0;

    std::size_t room(std::size_t n) const
    {
        if constexpr (!checked)
            return n;
        std::size_t left = length < size - 1 ? size - 1 - length : 0;
        return n < left ? n : left;
    }
    void put(const char* bytes, std::size_t n)
    {
        if (n != 0)
            std::memcpy(out + length, bytes, room(n));
        length += n;
    }
    void fill(char c, std::size_t n)
    {
        if (n != 0)
            std::memset(out + length, c, room(n));
        length += n;
    }
};

// Pads `body` (a sign, then digits, or a text) to the width of the conversion.
template <bool checked>
void put_padded(output<checked>& o, const format_piece& c, bool negative, std::size_t zeros, const char* body,
                std::size_t body_length)
{
    std::size_t shown = (negative ? 1 : 0) + zeros + body_length;
    std::size_t pad = static_cast<std::size_t>(c.width) > shown ? static_cast<std::size_t>(c.width) - shown : 0;
    // "0" pads numbers with zeros after the sign, but not with "-" or a precision.
    bool zero_pad = c.zero && !c.left && c.precision < 0 && c.conversion != 's';
    if (!c.left && !zero_pad)
        o.fill(' ', pad);
    if (negative)
        o.put("-", 1);
    if (zero_pad)
        o.fill('0', pad);
    o.fill('0', zeros);
    o.put(body, body_length);
    if (c.left)
        o.fill(' ', pad);
}

template <bool checked>
void put_number(output<checked>& o, const format_piece& c, std::int32_t value)
{
    bool negative = c.conversion == 'd' && value < 0;
    auto magnitude = static_cast<std::uint32_t>(value);
    if (negative)
        magnitude = 0U - magnitude;
    char digits[10];
    char* first = digits + sizeof digits;
    for (std::uint32_t m = magnitude; m != 0; m /= 10)
        *--first = static_cast<char>('0' + m % 10);
    auto n = static_cast<std::size_t>(digits + sizeof digits - first);
    // A precision of 0 prints no digit for 0; otherwise at least one.
    std::size_t minimum = c.precision < 0 ? 1 : static_cast<std::size_t>(c.precision);
    std::size_t zeros = minimum > n ? minimum - n : 0;
    put_padded(o, c, negative, zeros, first, n);
}

template <bool checked>
void put_text(output<checked>& o, const format_piece& c, const char* text)
{
    // A precision cuts the text; no byte past the cut is read.
    std::size_t n = 0;
    while (text[n] != '\0' && (c.precision < 0 || n < static_cast<std::size_t>(c.precision)))
        ++n;
    put_padded(o, c, false, 0, text, n);
}

template <bool checked>
std::size_t format_pieces(output<checked> o, const line_format& format, std::initializer_list<format_arg> args)
{
    const format_arg* arg = args.begin();
    for (std::size_t i = 0; i < format.count; ++i) {
        const format_piece& piece = format.pieces[i];
        if (piece.conversion == 0)
            o.put(piece.text, piece.length);
        else if (arg == args.end())
            break;
        else if (piece.conversion == 's')
            put_text(o, piece, (arg++)->text);
        else
            put_number(o, piece, (arg++)->number);
    }
    o.out[o.length < o.size ? o.length : o.size - 1] = '\0';
    return o.length;
}

}  // namespace

std::size_t format_line(char* out, std::size_t size, const line_format& format,
                        std::initializer_list<format_arg> args)
{
    if (format.bounded && format.longest < size)
        return format_pieces(output<false>{out, size}, format, args);
    return format_pieces(output<true>{out, size}, format, args);
}
