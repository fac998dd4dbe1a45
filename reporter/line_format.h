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

/// Parses a format of the report's conversions.  A conversion outside them does
/// not compile when parsed in a constant expression.
constexpr line_format parse_line_format(const char* format)
{
    line_format parsed;
    const char* p = format;
    auto add = [&parsed](const format_piece& piece) {
        if (parsed.count == max_format_pieces)
            throw "too many pieces in a format";
        parsed.pieces[parsed.count++] = piece;
    };
    while (*p) {
        if (*p != '%') {
            format_piece literal;
            literal.text = p;
            while (*p && *p != '%')
                ++p;
            literal.length = static_cast<std::size_t>(p - literal.text);
            add(literal);
            continue;
        }
        ++p;
        format_piece conversion;
        for (;; ++p) {
            if (*p == '-')
                conversion.left = true;
            else if (*p == '0')
                conversion.zero = true;
            else
                break;
        }
        for (; *p >= '0' && *p <= '9'; ++p)
            conversion.width = conversion.width * 10 + (*p - '0');
        if (*p == '.') {
            ++p;
            conversion.precision = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                conversion.precision = conversion.precision * 10 + (*p - '0');
        }
        if (*p == 'l')
            ++p;
        if (*p != 'd' && *p != 'u' && *p != 's')
            throw "conversion not supported";
        conversion.conversion = *p++;
        add(conversion);
    }
    for (std::size_t i = 0; i < parsed.count; ++i) {
        const format_piece& piece = parsed.pieces[i];
        // A 32-bit number has at most 10 digits and a sign.
        int longest = piece.conversion == 0   ? static_cast<int>(piece.length)
                      : piece.conversion == 's' ? piece.precision
                                                : (piece.precision > 10 ? piece.precision : 10) + 1;
        if (piece.conversion == 's' && piece.precision < 0)
            parsed.bounded = false;
        parsed.longest += static_cast<std::size_t>(longest > piece.width ? longest : piece.width);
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
/// size - 1 bytes and a zero byte.  Returns the length of the whole text, which
/// is size or more when it was cut.  Arguments must match the conversions.
std::size_t format_line(char* out, std::size_t size, const line_format& format,
                        std::initializer_list<format_arg> args);

#endif
