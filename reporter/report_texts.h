// Every fixed text of a report: the lines of the page and the printf formats of
// its variable lines.  The call rows and the remote-party texts are parsed at
// compile time (row_formats.h); the titles and the total lines, a few lines a
// report, go to vsnprintf.  The sizes asserted are those of the page's 79
// columns, in both forms.  Texts only, so that the table of kinds can take
// its titles from here without the formatter.
#ifndef TABRIK_REPORT_TEXTS_H
#define TABRIK_REPORT_TEXTS_H

#include <string_view>

#include "version.h"

// Divider lines of the box, above each call and above the total.
inline constexpr std::string_view plain_divider_line =
    "\xC3"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xB4\n";
inline constexpr std::string_view coloured_divider_line =
    "\033[1;37m\xC3"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xB4\n";

static_assert(plain_divider_line.size() == 80 && coloured_divider_line.size() == 87);

// The two rows of column heads.
inline constexpr std::string_view plain_head_row_1 =
    "\xB3      Datum \xB3 System                       \xB3 Baud  \xB3 empfangen  \xB3  gesendet  \xB3\n";
inline constexpr std::string_view coloured_head_row_1 =
    "\033[1;37m\xB3\033[1;34m      Datum \033[1;37m\xB3 \033[1;33mSystem                       \033[1;37m\xB3 "
    "\033[1;32mBaud  \033[1;37m\xB3 \033[1;32mempfangen  \033[1;37m\xB3  \033[1;31mgesendet  \033[1;37m\xB3\n";
inline constexpr std::string_view plain_head_row_2 =
    "\xB3 Line  Zeit \xB3 Ort                          \xB3 Dauer \xB3              Nodenummer \xB3\n";
inline constexpr std::string_view coloured_head_row_2 =
    "\033[1;37m\xB3\033[1;36m Line  \033[1;35mZeit \033[1;37m\xB3 \033[1;34mOrt                          \033[1;37m\xB3 "
    "\033[1;32mDauer \033[1;37m\xB3              \033[1;33mNodenummer \033[1;37m\xB3\n";

// The bottom line of the box, below the total.
inline constexpr std::string_view plain_bottom_line =
    "\xC0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xD9\n";
inline constexpr std::string_view coloured_bottom_line =
    "\033[1;37m\xC0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xD9\n";

// The banner: 15 blanks, the banner text with the release, 1 blank, and the
// empty last line.
inline constexpr std::string_view plain_banner_line = "               TABRIK Anrufstatistik " TABRIK_VERSION " \n\n";
inline constexpr std::string_view coloured_banner_line = "\033[4;37m               TABRIK Anrufstatistik " TABRIK_VERSION " \033[1;37m\n\n";

static_assert(plain_head_row_1.size() == 80 && coloured_head_row_1.size() == 157);
static_assert(plain_head_row_2.size() == 80 && coloured_head_row_2.size() == 150);
static_assert(plain_bottom_line.size() == 80 && coloured_bottom_line.size() == 87);

// Titles of report kinds 1 to 6 and the total lines.

inline constexpr char title_1[] = "\033[2J\n            Ausgehende Anrufe der %s im Jahre %02.2d\n\n";
inline constexpr char title_2[] = "\033[2J\n          Ausgehende Anrufe der %s in %2.2d/%02.2d\n\n";
inline constexpr char title_3[] = "\033[2J\n         Ausgehende Anrufe der %s am %2.2d.%02.2d.%02.2d\n\n";
inline constexpr char title_4[] = "\033[2J\n            Eingehende Anrufe bei der %s im Jahre %02.2d\n\n";
inline constexpr char title_5[] = "\033[2J\n         Eingehende Anrufe bei der %s in %2.2d/%02.2d\n\n";
inline constexpr char title_6[] = "\033[2J\n       Eingehende Anrufe bei der %s am %2.2d.%02.2d.%02.2d\n\n";

inline constexpr char plain_total_line[] =
    "\xB3                           Gesamtzahl Anrufe: %-10lu                     \xB3\n";
inline constexpr char coloured_total_line[] =
    "\033[1;37m\xB3                           \033[1;32mGesamtzahl Anrufe: \033[1;32m%-10lu                     \033[1;37m\xB3\n";

static_assert(sizeof plain_total_line == 76 + 1 && sizeof coloured_total_line == 104 + 1);

// The two rows of a call, formatted by the compile-time formatters.
inline constexpr char plain_row_1[] =
    "\xB3 %02.2d.%02.2d.%04.4d \xB3 %-22.22s       \xB3 %5lu \xB3 %10lu \xB3 %10lu \xB3\n";
inline constexpr char plain_row_2[] =
    "\xB3 %3d  %02.2d:%02.2d \xB3 %-28.28s \xB3 %5lu \xB3 %23.23s \xB3\n";
inline constexpr char coloured_row_1[] =
    "\033[1;37m\xB3 \033[1;34m%02.2d.%02.2d.%04.4d \033[1;37m\xB3 \033[1;33m%-22.22s       \033[1;37m\xB3 "
    "\033[1;32m%5lu \033[1;37m\xB3 \033[1;32m%10lu \033[1;37m\xB3 \033[1;31m%10lu \033[1;37m\xB3\n";
inline constexpr char coloured_row_2[] =
    "\033[1;37m\xB3 \033[1;36m%3d  \033[1;35m%02.2d:%02.2d \033[1;37m\xB3 \033[1;34m%-28.28s \033[1;37m\xB3 "
    "\033[1;32m%5lu \033[1;37m\xB3 \033[1;33m%23.23s \033[1;37m\xB3\n";

static_assert(sizeof plain_row_1 == 65 + 1 && sizeof plain_row_2 == 51 + 1);
static_assert(sizeof coloured_row_1 == 142 + 1 && sizeof coloured_row_2 == 121 + 1);

// The remote-party text of a network address, of a user's call and of a local logon.
inline constexpr char address_format[] = "%u:%u/%u.%u";
inline constexpr char user_format[] = "User at %u Baud";
inline constexpr char local_text[] = "User logged on locally";

#endif
