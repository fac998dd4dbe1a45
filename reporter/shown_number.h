// A number as a conversion shows it: "%d" its sign and magnitude, "%u" its
// unsigned 32-bit value, put as digits backwards from where they end, with
// zeros before them up to the least number of digits asked for and the sign
// before those.  The three formatters (forward_line.h, backward_line.h,
// fixed_layout.h) take a number's sign and digits from here, so that they
// agree with one another, and with snprintf, on every sign and every zero.
#ifndef TABRIK_SHOWN_NUMBER_H
#define TABRIK_SHOWN_NUMBER_H

#include <cstddef>
#include <cstdint>

#include "decimal_digits.h"
#include "line_format.h"

/// A number as a line shows it: its sign and its magnitude.
struct signed_magnitude {
    bool negative;
    std::uint32_t magnitude;
};

/// `value` as conversion `c` shows it: "%d" signed, "%u" its unsigned 32-bit
/// value, no sign.
constexpr signed_magnitude split_sign(const format_piece& c, std::int32_t value)
{
    bool negative = c.conversion == 'd' && value < 0;
    auto magnitude = static_cast<std::uint32_t>(value);
    return {negative, negative ? 0U - magnitude : magnitude};
}

/// Puts the digits of `n` so that they end at `end`, zeros before them up to
/// `minimum` digits, and a minus sign before those when it is negative; where
/// they start.
inline char* put_number_before(char* end, signed_magnitude n, std::size_t minimum)
{
    char* p = put_digits(end, n.magnitude);
    while (static_cast<std::size_t>(end - p) < minimum)
        *--p = '0';
    if (n.negative)
        *--p = '-';
    return p;
}

#endif
