// The texts of a call row pair, parsed at compile time for the formatters:
// the divider line, both rows in both forms and the remote-party texts.
// They stand apart from the texts themselves (report_texts.h), so that what
// uses only texts, the page and the table of kinds, includes no formatter.
#ifndef TABRIK_ROW_FORMATS_H
#define TABRIK_ROW_FORMATS_H

#include "line_format.h"
#include "report_texts.h"

inline constexpr line_format plain_row_1_format = parse_line_format(plain_row_1);
inline constexpr line_format plain_row_2_format = parse_line_format(plain_row_2);
inline constexpr line_format coloured_row_1_format = parse_line_format(coloured_row_1);
inline constexpr line_format coloured_row_2_format = parse_line_format(coloured_row_2);

// Each conversion of a row is rendered once for both of its forms.
static_assert(same_conversions(plain_row_1_format, coloured_row_1_format));
static_assert(same_conversions(plain_row_2_format, coloured_row_2_format));

// The divider lines as the call rows write them, with CR LF.
inline constexpr line_format plain_divider_format = parse_line_format(plain_divider_line.data());
inline constexpr line_format coloured_divider_format = parse_line_format(coloured_divider_line.data());

// The remote-party text of a network address, of a user's call and of a local logon.
inline constexpr line_format address_line_format = parse_line_format(address_format);
inline constexpr line_format user_line_format = parse_line_format(user_format);
inline constexpr line_format local_line_format = parse_line_format(local_text);

#endif
