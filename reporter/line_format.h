// A formatter for the printf formats of the call rows, parsed at compile time.
//
// It produces exactly the bytes that snprintf produces for the conversions the
// rows use ("%s" with a precision, "%d", "%u", "%lu", with the flags "-" and
// "0", a width and a precision), on 32-bit values, each "\n" of the format as
// CR LF; the format strings stay the one source of every text.  A row is
// written in two forms with the same conversions: each conversion is rendered
// once, and both forms are assembled from it straight into their files'
// buffers, the literal runs copied as constants of the code.
#ifndef TABRIK_LINE_FORMAT_H
#define TABRIK_LINE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "byte_words.h"

/// One piece of a format: a run of literal text or one conversion.
struct format_piece {
    std::size_t text = 0;    // offset of the literal run in line_format::literal
    std::size_t length = 0;  // of the literal run, "\n" counted as CR LF
    char conversion = 0;     // 0 for a literal run, else 'd', 'u' or 's'
    bool left = false;       // flag '-'
    bool zero = false;       // flag '0'
    int width = 0;
    int precision = -1;      // -1 when the format gives none
};

constexpr std::size_t max_format_pieces = 32;
constexpr std::size_t max_format_literal = 256;

/// A format parsed into pieces, its literal runs with CR LF line ends.
struct line_format {
    format_piece pieces[max_format_pieces] = {};
    std::size_t count = 0;
    char literal[max_format_literal] = {};
    std::size_t literal_length = 0;
    std::size_t longest = 0;  // the longest text it can give
};

namespace line_format_detail {

consteval int parse_digits(const char*& p)
{
    int n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        n = n * 10 + (*p - '0');
    return n;
}

// Parses the conversion after a "%": flags, width, precision, length, conversion.
consteval format_piece parse_conversion(const char*& p)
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
    if (conversion.conversion == 's' && conversion.precision < 0)
        throw "a text needs a precision, so that a line has a bound";
    return conversion;
}

// The longest text a conversion can give.
constexpr std::size_t longest_conversion(const format_piece& piece)
{
    // A 32-bit number has at most 10 digits and a sign.
    int longest = piece.conversion == 's' ? piece.precision : (piece.precision > 10 ? piece.precision : 10) + 1;
    return static_cast<std::size_t>(longest > piece.width ? longest : piece.width);
}

}  // namespace line_format_detail

/// Parses a format of the rows' conversions, at compile time; a conversion
/// outside them, or a text without a precision, does not compile.
consteval line_format parse_line_format(const char* format)
{
    line_format parsed;
    for (const char* p = format; *p;) {
        if (parsed.count == max_format_pieces)
            throw "too many pieces in a format";
        format_piece& piece = parsed.pieces[parsed.count++];
        if (*p == '%') {
            piece = line_format_detail::parse_conversion(++p);
            parsed.longest += line_format_detail::longest_conversion(piece);
            continue;
        }
        piece.text = parsed.literal_length;
        for (; *p && *p != '%'; ++p) {
            if (parsed.literal_length + 2 > max_format_literal)
                throw "format too long";
            if (*p == '\n')
                parsed.literal[parsed.literal_length++] = '\r';
            parsed.literal[parsed.literal_length++] = *p;
        }
        piece.length = parsed.literal_length - piece.text;
        parsed.longest += piece.length;
    }
    return parsed;
}

/// The number of conversions among the first `pieces` pieces of a format.
constexpr std::size_t conversions_before(const line_format& format, std::size_t pieces)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < pieces; ++i)
        n += format.pieces[i].conversion != 0 ? 1 : 0;
    return n;
}

/// The number of conversions of a format.
constexpr std::size_t conversions(const line_format& format)
{
    return conversions_before(format, format.count);
}

/// True when two formats have the same conversions in the same order, so
/// that one rendering of each serves both.
constexpr bool same_conversions(const line_format& a, const line_format& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < a.count && a.pieces[i].conversion == 0)
            ++i;
        while (j < b.count && b.pieces[j].conversion == 0)
            ++j;
        if (i == a.count || j == b.count)
            return i == a.count && j == b.count;
        const format_piece& x = a.pieces[i++];
        const format_piece& y = b.pieces[j++];
        if (x.conversion != y.conversion || x.left != y.left || x.zero != y.zero || x.width != y.width ||
            x.precision != y.precision)
            return false;
    }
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

/// Room for the text of any one conversion of the rows.
constexpr std::size_t rendered_size = 32;

/// The text of one conversion, rendered once for every form that shows it.
/// Bytes past `length` are undefined but may be copied.
struct rendered_conversion {
    char text[rendered_size];
    std::size_t length;
};

namespace line_format_detail {

inline constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The two digits of `n`, below 100.
inline const char* digit_pair(std::uint32_t n)
{
    return two_digits + 2 * std::size_t{n};
}

// The digits of `m` ending at `end`, two at a time; where they start.
inline char* put_digits(char* end, std::uint32_t m)
{
    while (m >= 100) {
        end -= 2;
        std::memcpy(end, digit_pair(m % 100), 2);
        m /= 100;
    }
    if (m >= 10) {
        end -= 2;
        std::memcpy(end, digit_pair(m), 2);
    } else if (m != 0) {
        *--end = static_cast<char>('0' + m);
    }
    return end;
}

// A number of a conversion as it is shown: its sign ("%u" has none) and its magnitude.
struct signed_magnitude {
    bool negative;
    std::uint32_t magnitude;
};

constexpr signed_magnitude split_sign(const format_piece& c, std::int32_t value)
{
    bool negative = c.conversion == 'd' && value < 0;
    auto magnitude = static_cast<std::uint32_t>(value);
    return {negative, negative ? 0U - magnitude : magnitude};
}

// The digits of `n` ending at `end`, zeros before them up to `minimum`
// digits, and a minus sign before those when it is negative; where they start.
inline char* put_number_before(char* end, signed_magnitude n, std::size_t minimum)
{
    char* p = put_digits(end, n.magnitude);
    while (static_cast<std::size_t>(end - p) < minimum)
        *--p = '0';
    if (n.negative)
        *--p = '-';
    return p;
}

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

}  // namespace line_format_detail

/// Renders every conversion of `format` from `args`, one argument each.
template <const line_format& format>
void render_conversions(rendered_conversion* out, const format_arg* args)
{
    [&]<std::size_t... n>(std::index_sequence<n...>) {
        (line_format_detail::render_one<format, n>(out[n], args[n]), ...);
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
        ((length += line_format_detail::put_piece<format, i>(out + length, rendered)), ...);
        return length;
    }(std::make_index_sequence<format.count>());
}

namespace line_format_detail {

consteval bool plain_numbers_only(const line_format& format)
{
    for (std::size_t i = 0; i < format.count; ++i) {
        const format_piece& piece = format.pieces[i];
        if (piece.conversion == 's' ||
            (piece.conversion != 0 && (piece.left || piece.zero || piece.width != 0 || piece.precision >= 0)))
            return false;
    }
    return true;
}

// Piece `i` of the format put so that it ends at `end`; where it starts.
template <const line_format& format, std::size_t i, std::size_t N>
inline char* put_piece_before(char* end, const std::int32_t (&numbers)[N])
{
    constexpr const format_piece& piece = format.pieces[i];
    if constexpr (piece.conversion == 0) {
        end -= piece.length;
        std::memcpy(end, format.literal + piece.text, piece.length);
        return end;
    } else {
        return put_number_before(end, split_sign(piece, numbers[conversions_before(format, i)]), 1);
    }
}

}  // namespace line_format_detail

/// Puts the line of a format of plain numbers ("%u" and "%d" without flag,
/// width or precision) so that it ends at `end`, its last piece first, one
/// number for each conversion; `end` has format.longest bytes before it.
/// Where the line starts.
template <const line_format& format, typename... Numbers>
char* put_line_before(char* end, const Numbers&... numbers)
{
    static_assert(line_format_detail::plain_numbers_only(format), "only numbers without flag, width or precision");
    static_assert(sizeof...(Numbers) == conversions(format), "one number per conversion");
    // One more than the numbers, so that a format without conversions has an array too.
    const std::int32_t list[] = {static_cast<std::int32_t>(numbers)..., 0};
    return [&]<std::size_t... i>(std::index_sequence<i...>) {
        ((end = line_format_detail::put_piece_before<format, format.count - 1 - i>(end, list)), ...);
        return end;
    }(std::make_index_sequence<format.count>());
}

// A fixed layout: lines whose every conversion shows exactly its width, as a
// call row does for the usual values.  Such lines are one constant block of
// bytes with a place for each conversion, so that a line is a copy of the
// block and its values put into their places, the block being built from the
// formats themselves.

namespace line_format_detail {

// A conversion's place: a text as wide as its precision, or a number
// padded on the left; anything else has no fixed width.
consteval void check_fixed(const format_piece& c)
{
    if (c.conversion == 's' && c.width != c.precision)
        throw "a text of a fixed layout needs its width as its precision";
    if (c.conversion != 's' && (c.left || c.width < 1 || c.width > 10 || c.precision > c.width))
        throw "a number of a fixed layout is padded on the left to at most 10 places";
}

}  // namespace line_format_detail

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
            line_format_detail::check_fixed(piece);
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
    line_format_detail::signed_magnitude n = line_format_detail::split_sign(c, value);
    if constexpr (c.precision == c.width) {
        std::uint32_t m = n.magnitude;
        // Every place a digit, as in a date: pairs of them, no loop, no test.
        [&]<std::size_t... k>(std::index_sequence<k...>) {
            ((std::memcpy(place + c.width - 2 * (k + 1), line_format_detail::digit_pair(m % 100), 2), m /= 100),
             ...);
        }(std::make_index_sequence<static_cast<std::size_t>(c.width) / 2>());
        if constexpr (c.width % 2 != 0)
            *place = static_cast<char>('0' + m);
    } else {
        // Zeros up to the precision, or up to the width for a "0" flag without one.
        constexpr bool zero_pad = c.zero && c.precision < 0;
        const int minimum = zero_pad ? c.width - (n.negative ? 1 : 0) : (c.precision < 0 ? 1 : c.precision);
        line_format_detail::put_number_before(place + c.width, n, static_cast<std::size_t>(minimum));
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
