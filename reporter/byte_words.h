// Eight bytes of a record or a line as one word, for the tests and
// conversions that would otherwise go byte by byte.
#ifndef TABRIK_BYTE_WORDS_H
#define TABRIK_BYTE_WORDS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::uint64_t byte_ones = 0x0101010101010101;
constexpr std::uint64_t byte_highs = 0x8080808080808080;

namespace byte_words_detail {

// Unsigned integers of 1, 2, 4 and 8 bytes.
template <std::size_t size> struct unsigned_of;
template <> struct unsigned_of<1> { using type = std::uint8_t; };
template <> struct unsigned_of<2> { using type = std::uint16_t; };
template <> struct unsigned_of<4> { using type = std::uint32_t; };
template <> struct unsigned_of<8> { using type = std::uint64_t; };

// The largest power of two no greater than n.
constexpr std::size_t piece_size(std::size_t n)
{
    return n >= 8 ? 8 : n >= 4 ? 4 : n >= 2 ? 2 : 1;
}

}  // namespace byte_words_detail

/// `n` bytes, at most 8, as a word whose lowest byte is the first, the
/// rest zero.  Where the machine is little-endian, as every one the
/// programs are built for, that is a load or two into registers: a copy of
/// `n` bytes into a word in memory would be read back before the copy is
/// done, which stalls.
template <std::size_t n, typename Byte>
inline std::uint64_t load_bytes(const Byte* p)
{
    static_assert(n >= 1 && n <= 8 && sizeof(Byte) == 1);
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::size_t size = byte_words_detail::piece_size(n);
        typename byte_words_detail::unsigned_of<size>::type piece;
        std::memcpy(&piece, p, size);
        std::uint64_t word = piece;
        if constexpr (n > size)
            word |= load_bytes<n - size>(p + size) << (8 * size);
        return word;
    } else {
        std::uint64_t word = 0;
        for (std::size_t i = n; i-- > 0;)
            word = word << 8 | static_cast<unsigned char>(p[i]);
        return word;
    }
}

/// Puts the lowest `n` bytes of `word`, at most 8, its lowest first.
template <std::size_t n>
inline void store_bytes(char* p, std::uint64_t word)
{
    static_assert(n >= 1 && n <= 8);
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::size_t size = byte_words_detail::piece_size(n);
        auto piece = static_cast<typename byte_words_detail::unsigned_of<size>::type>(word);
        std::memcpy(p, &piece, size);
        if constexpr (n > size)
            store_bytes<n - size>(p + size, word >> (8 * size));
    } else {
        for (std::size_t i = 0; i < n; ++i, word >>= 8)
            p[i] = static_cast<char>(word & 0xFF);
    }
}

/// 0x80 in each byte of `word` that is zero, 0 in the others.
constexpr std::uint64_t zero_bytes(std::uint64_t word)
{
    // The low seven bits of a byte plus 0x7F carry into its top bit unless
    // they are all zero, and never into the next byte.
    return ~(((word & ~byte_highs) + ~byte_highs) | word) & byte_highs;
}

/// 0x80 in each byte of `word` below `limit` (at most 0x80), 0 in the others.
constexpr std::uint64_t bytes_below(std::uint64_t word, unsigned limit)
{
    return ~(((word & ~byte_highs) + (0x80 - limit) * byte_ones) | word) & byte_highs;
}

/// True when every byte of `word` is a digit '0' to '9'.
constexpr bool all_digits(std::uint64_t word)
{
    // 0x30 to 0x3F, and after adding 6 (which carries into no other byte
    // then) still 0x3F at most.
    constexpr std::uint64_t high_halves = 0xF0 * byte_ones;
    return (word & high_halves) == '0' * byte_ones && ((word + 6 * byte_ones) & high_halves) == '0' * byte_ones;
}

/// Each byte of `mask` (0x80 or 0) widened to 0xFF or 0.
constexpr std::uint64_t whole_bytes(std::uint64_t mask)
{
    return (mask >> 7) * 0xFF;
}

/// The lowest `n` bytes of a word set, 0 <= n <= 8.
constexpr std::uint64_t low_bytes(std::size_t n)
{
    return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

/// 10^n, for n up to 18.
constexpr std::int64_t power_of_ten(std::size_t n)
{
    std::int64_t p = 1;
    for (; n > 0; --n)
        p *= 10;
    return p;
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

#endif
