// Eight bytes of a record or a line as one word, and tests of all eight at
// once (which bytes are zero, which are below a limit), so that the number
// fields of a record and the texts of a row are looked at a word at a time
// instead of byte by byte.  Words are loaded and stored through copies of 1,
// 2, 4 or 8 bytes, which the compiler makes plain moves: nothing is assumed
// of the alignment of a field or a place in a line.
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

#endif
