// A small formatter for the report's printf formats, parsed at compile time.
//
// It produces exactly the bytes that snprintf produces for the conversions the
// reports use ("%s", "%d", "%u", "%lu" with the flags "-" and "0", a width and
// a precision), on 32-bit values, and is several times faster; the format
// strings stay the one source of every text.
#ifndef TABRIK_LINE_FORMAT_H
#define TABRIK_LINE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

/// One piece of a format: a run of literal text or one conversion.
struct format_piece {
    const char* text = nullptr;  // the literal run
    std::size_t length = 0;
    char conversion = 0;         // 0 for a literal run, else 'd', 'u' or 's'
    bool left = false;           // flag '-'
    bool zero = false;           // flag '0'
    int width = 0;
    int precision = -1;          // -1 when the format gives none
};

constexpr std::size_t max_format_pieces = 32;

/// A format parsed into pieces.
struct line_format {
    format_piece pieces[max_format_pieces];
    std::size_t count = 0;
    std::size_t longest = 0;  // the longest text it can give, when `bounded`
    bool bounded = true;      // false when a "%s" has no precision
};

namespace line_format_detail {

constexpr int parse_digits(const char*& p)
{
    int n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        n = n * 10 + (*p - '0');
    return n;
}

// Parses the conversion after a "%": flags, width, precision, length, conversion.
constexpr format_piece parse_conversion(const char*& p)
{
    format_piece conversion;
    for (;; ++p) {
        if (*p == '-')
            conversion.left = true;
        else if (*p == '0')
            conversion.zero = true;
        else
            break;
    }
    conversion.width = parse_digits(p);
    if (*p == '.')
        conversion.precision = parse_digits(++p);
    if (*p == 'l')
        ++p;
    if (*p != 'd' && *p != 'u' && *p != 's')
        throw "conversion not supported";
    conversion.conversion = *p++;
    return conversion;
}

// The longest text a piece can give; a "%s" without precision has no bound.
constexpr std::size_t longest_text(const format_piece& piece)
{
    // A 32-bit number has at most 10 digits and a sign.
    int longest = piece.conversion == 0   ? static_cast<int>(piece.length)
                  : piece.conversion == 's' ? piece.precision
                                            : (piece.precision > 10 ? piece.precision : 10) + 1;
    return static_cast<std::size_t>(longest > piece.width ? longest : piece.width);
}

}  // namespace line_format_detail

/// Parses a format of the report's conversions, at compile time; a conversion
/// outside them does not compile.
consteval line_format parse_line_format(const char* format)
{
    line_format parsed;
    for (const char* p = format; *p;) {
        if (parsed.count == max_format_pieces)
            throw "too many pieces in a format";
        format_piece& piece = parsed.pieces[parsed.count++];
        if (*p == '%') {
            piece = line_format_detail::parse_conversion(++p);
        } else {
            piece.text = p;
            while (*p && *p != '%')
                ++p;
            piece.length = static_cast<std::size_t>(p - piece.text);
        }
        if (piece.conversion == 's' && piece.precision < 0)
            parsed.bounded = false;
        parsed.longest += line_format_detail::longest_text(piece);
    }
    return parsed;
}

/// One argument: a number for "%d" and "%u" ("%u" prints its unsigned 32-bit
/// value), a zero-terminated text for "%s".
struct format_arg {
    std::int32_t number = 0;
    const char* text = nullptr;

    constexpr format_arg(std::int32_t n) : number(n) {}
    constexpr format_arg(std::uint32_t n) : number(static_cast<std::int32_t>(n)) {}
    constexpr format_arg(const char* t) : text(t) {}
};

/// Formats into `out`, which holds `size` bytes, as snprintf would: at most
/// size - 1 bytes and a zero byte, nothing when `size` is 0.  Returns the length of the whole text, which
/// is size or more when it was cut.  Arguments must match the conversions.
std::size_t format_line(char* out, std::size_t size, const line_format& format,
                        std::initializer_list<format_arg> args);

namespace line_format_detail {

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
        std::size_t limit = size == 0 ? 0 : size - 1;  // room for the closing zero byte
        std::size_t left = length < limit ? limit - length : 0;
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
inline void put_padded(output<checked>& o, const format_piece& c, bool negative, std::size_t zeros, const char* body,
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
inline void put_number(output<checked>& o, const format_piece& c, std::int32_t value)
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
inline void put_text(output<checked>& o, const format_piece& c, const char* text)
{
    // A precision cuts the text; no byte past the cut is read.
    std::size_t n = 0;
    while (text[n] != '\0' && (c.precision < 0 || n < static_cast<std::size_t>(c.precision)))
        ++n;
    put_padded(o, c, false, 0, text, n);
}

template <bool checked>
inline std::size_t format_pieces(output<checked> o, const line_format& format, std::initializer_list<format_arg> args)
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
    if (o.size != 0)
        o.out[o.length < o.size ? o.length : o.size - 1] = '\0';
    return o.length;
}


// The pieces of a format known at compile time, from piece `i` on: each
// conversion's flags, width and precision become constants of the code.
template <const line_format& format, std::size_t i = 0>
inline void format_fixed_pieces(output<false>& o, const format_arg* arg)
{
    if constexpr (i < format.count) {
        constexpr const format_piece& piece = format.pieces[i];
        if constexpr (piece.conversion == 0) {
            o.put(piece.text, piece.length);
            format_fixed_pieces<format, i + 1>(o, arg);
        } else {
            if constexpr (piece.conversion == 's')
                put_text(o, piece, arg->text);
            else
                put_number(o, piece, arg->number);
            format_fixed_pieces<format, i + 1>(o, arg + 1);
        }
    }
}

constexpr std::size_t conversions(const line_format& format)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < format.count; ++i)
        n += format.pieces[i].conversion != 0 ? 1 : 0;
    return n;
}

}  // namespace line_format_detail

/// Formats a format fixed at compile time into `out`, as format_line does, in
/// code made for that format.  Its longest text must fit `out`.  Returns the length.
template <const line_format& format, std::size_t N, typename... Args>
std::size_t format_fixed_line(char (&out)[N], const Args&... args)
{
    static_assert(format.bounded && format.longest < N, "the format's longest text must fit the buffer");
    static_assert(sizeof...(Args) == line_format_detail::conversions(format), "one argument per conversion");
    // One more than the arguments, so that a format without conversions has an array too.
    const format_arg list[] = {format_arg(args)..., format_arg(std::int32_t{0})};
    line_format_detail::output<false> o{out, N};
    line_format_detail::format_fixed_pieces<format>(o, list);
    out[o.length] = '\0';
    return o.length;
}

#endif
