// A printf format of the report lines, parsed at compile time into its
// pieces: runs of literal text, each "\n" as CR LF, and the conversions the
// rows use ("%s" with a precision, "%d" and "%u", an "l" before one passed
// over, the flags "-" and "0", a width and a precision), with the longest
// line it can give.  Parsed at compile time so that the format strings stay
// the one source of every text while the code that puts lines
// (forward_line.h, backward_line.h, fixed_layout.h) is unrolled over the
// pieces, their lengths and offsets constants; a conversion outside these,
// or a text without a precision, does not compile.
#ifndef TABRIK_LINE_FORMAT_H
#define TABRIK_LINE_FORMAT_H

#include <cstddef>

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

}  // namespace line_format_detail

/// The longest text a conversion can give.
constexpr std::size_t longest_conversion(const format_piece& piece)
{
    // A 32-bit number has at most 10 digits and a sign.
    int longest = piece.conversion == 's' ? piece.precision : (piece.precision > 10 ? piece.precision : 10) + 1;
    return static_cast<std::size_t>(longest > piece.width ? longest : piece.width);
}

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
            parsed.longest += longest_conversion(piece);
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

#endif
