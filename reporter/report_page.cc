#include "report_page.h"

#include "report_formats.h"

namespace {

constexpr char plain_head_row_1[] =
    "\xB3      Datum \xB3 System                       \xB3 Baud  \xB3 empfangen  \xB3  gesendet  \xB3\n";
constexpr char coloured_head_row_1[] =
    "\033[1;37m\xB3\033[1;34m      Datum \033[1;37m\xB3 \033[1;33mSystem                       \033[1;37m\xB3 "
    "\033[1;32mBaud  \033[1;37m\xB3 \033[1;32mempfangen  \033[1;37m\xB3  \033[1;31mgesendet  \033[1;37m\xB3\n";
constexpr char plain_head_row_2[] =
    "\xB3 Line  Zeit \xB3 Ort                          \xB3 Dauer \xB3              Nodenummer \xB3\n";
constexpr char coloured_head_row_2[] =
    "\033[1;37m\xB3\033[1;36m Line  \033[1;35mZeit \033[1;37m\xB3 \033[1;34mOrt                          \033[1;37m\xB3 "
    "\033[1;32mDauer \033[1;37m\xB3              \033[1;33mNodenummer \033[1;37m\xB3\n";

constexpr char plain_bottom_line[] =
    "\xC0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xD9\n";
constexpr char coloured_bottom_line[] =
    "\033[1;37m\xC0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xD9\n";

// The banner: 15 blanks, the banner text, 1 blank, and the empty last line.
constexpr char plain_banner_line[] = "               TABRIK Anrufstatistik 1.0 \n\n";
constexpr char coloured_banner_line[] = "\033[4;37m               TABRIK Anrufstatistik 1.0 \033[1;37m\n\n";

static_assert(sizeof plain_head_row_1 == 80 + 1 && sizeof coloured_head_row_1 == 157 + 1);
static_assert(sizeof plain_head_row_2 == 80 + 1 && sizeof coloured_head_row_2 == 150 + 1);
static_assert(sizeof plain_bottom_line == 80 + 1 && sizeof coloured_bottom_line == 87 + 1);

}  // namespace

void write_page_head(int kind, report_period period, const char* system_name, const run_date& date,
                     report_pair& pair)
{
    const line_format& format = title_formats[kind - 1];
    // The titles show the year of the century; the call-log names keep the year from 1900.
    std::int32_t year = date.year % 100;
    switch (period) {
    case report_period::year:
        write_report_line(pair.plain, format, {system_name, year});
        break;
    case report_period::month:
        write_report_line(pair.plain, format, {system_name, date.month, year});
        break;
    case report_period::day:
        write_report_line(pair.plain, format, {system_name, date.day, date.month, year});
        break;
    }
    write_report_line_again(pair.coloured);

    write_report_text(pair.plain, plain_head_row_1, sizeof plain_head_row_1 - 1);
    write_report_text(pair.coloured, coloured_head_row_1, sizeof coloured_head_row_1 - 1);
    write_report_text(pair.plain, plain_head_row_2, sizeof plain_head_row_2 - 1);
    write_report_text(pair.coloured, coloured_head_row_2, sizeof coloured_head_row_2 - 1);
}

void write_page_foot(std::uint32_t calls, report_pair& pair)
{
    write_report_text(pair.plain, plain_divider_line, sizeof plain_divider_line - 1);
    write_report_line(pair.plain, plain_total_format, {calls});
    write_report_text(pair.plain, plain_bottom_line, sizeof plain_bottom_line - 1);
    write_report_text(pair.coloured, coloured_divider_line, sizeof coloured_divider_line - 1);
    write_report_line(pair.coloured, coloured_total_format, {calls});
    write_report_text(pair.coloured, coloured_bottom_line, sizeof coloured_bottom_line - 1);
    write_report_text(pair.plain, plain_banner_line, sizeof plain_banner_line - 1);
    write_report_text(pair.coloured, coloured_banner_line, sizeof coloured_banner_line - 1);
}
