/*
 * Formats a line through output<false> when the format is bounded and its longest text is below
 * size, otherwise through output<true>.
 */
#include "line_format.h"

using line_format_detail::format_pieces;
using line_format_detail::output;


std::size_t format_line(char* out, std::size_t size, const line_format& format,
                        std::initializer_list<format_arg> args)
{
    if (format.bounded && format.longest < size)
        return format_pieces(output<false>{out, size}, format, args);
    return format_pieces(output<true>{out, size}, format, args);
}
