// Decimal digits both ways.  Read: the value of four or eight digit bytes
// taken as one word, a few multiplications instead of a loop over the bytes,
// for the numbers of a call record.  Written: the digits of a number put
// backwards from where they end, two at a time from a table of pairs, for
// the lines of the reports; backwards because division gives the last digit
// first.
#ifndef TABRIK_DECIMAL_DIGITS_H
#define TABRIK_DECIMAL_DIGITS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_words.h"

/// 10^n, for n up to 18.
constexpr std::int64_t power_of_ten(std::size_t n)
{
    std::int64_t p = 1;
    for (; n > 0; --n)
        p *= 10;
    return p;
}

/// True when every byte of `word` is a digit '0' to '9'.
constexpr bool all_digits(std::uint64_t word)
{
    // 0x30 to 0x3F, and after adding 6 (which carries into no other byte
    // then) still 0x3F at most.
    constexpr std::uint64_t high_halves = 0xF0 * byte_ones;
    return (word & high_halves) == '0' * byte_ones && ((word + 6 * byte_ones) & high_halves) == '0' * byte_ones;
}

/// The number written by four digits, the lowest byte of `text` the first.
constexpr std::uint32_t four_digit_value(std::uint32_t text)
{
    std::uint32_t v = text - '0' * 0x01010101U;
    v = v * 10 + (v >> 8);  // pairs of digits in bytes 0 and 2
    return (v & 0xFF) * 100 + ((v >> 16) & 0xFF);
}

/// The number written by eight digits, the lowest byte of `text` the first.
constexpr std::uint32_t eight_digit_value(std::uint64_t text)
{
    std::uint64_t v = text - '0' * byte_ones;
    v = v * 10 + (v >> 8);  // pairs of digits in bytes 0, 2, 4 and 6
    constexpr std::uint64_t pairs = 0x000000FF000000FF;
    v = ((v & pairs) * (100 + (1000000ULL << 32)) + ((v >> 16) & pairs) * (1 + (10000ULL << 32))) >> 32;
    return static_cast<std::uint32_t>(v);
}

namespace decimal_digits_detail {

inline constexpr char two_digits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace decimal_digits_detail

/// The two digits of `n`, below 100.
inline const char* digit_pair(std::uint32_t n)
{
    return decimal_digits_detail::two_digits + 2 * std::size_t{n};
}

/// Puts the digits of `m` so that they end at `end`, two at a time, none for
/// 0; where they start.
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

#endif
