// The backwards writer: a line of plain numbers ("%u" and "%d" without flag,
// width or precision, as the remote-party texts are) put from its end
// towards its start, its last piece first.  A number's digits come out of
// the division last first, so written backwards each byte is put where it
// stays, with no rendering to copy and no length to know beforehand; the
// caller, which shows the text right-aligned in its column or cuts it to its
// buffer, is told where it starts.
#ifndef TABRIK_BACKWARD_LINE_H
#define TABRIK_BACKWARD_LINE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "line_format.h"
#include "shown_number.h"

namespace backward_line_detail {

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

}  // namespace backward_line_detail

/// Puts the line of a format of plain numbers ("%u" and "%d" without flag,
/// width or precision) so that it ends at `end`, its last piece first, one
/// number for each conversion; `end` has format.longest bytes before it.
/// Where the line starts.
template <const line_format& format, typename... Numbers>
char* put_line_before(char* end, const Numbers&... numbers)
{
    static_assert(backward_line_detail::plain_numbers_only(format), "only numbers without flag, width or precision");
    static_assert(sizeof...(Numbers) == conversions(format), "one number per conversion");
    // One more than the numbers, so that a format without conversions has an array too.
    const std::int32_t list[] = {static_cast<std::int32_t>(numbers)..., 0};
    return [&]<std::size_t... i>(std::index_sequence<i...>) {
        ((end = backward_line_detail::put_piece_before<format, format.count - 1 - i>(end, list)), ...);
        return end;
    }(std::make_index_sequence<format.count>());
}

#endif
