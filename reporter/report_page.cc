#include "report_page.h"

#include "report_texts.h"

namespace {

// Characters of a number at its widest, its sign included.
constexpr std::size_t widest_number = 11;

// Whether a line of `format`, with a text of at most name_size - 1 characters
// for each %s and `numbers` numbers, fits the line buffer: then no page line
// is ever cut.
template <std::size_t size>
constexpr bool fits_line_buffer(const char (& /*format*/)[size], std::size_t texts, std::size_t numbers)
{
    return size - 1 + texts * (name_size - 1) + numbers * widest_number < line_buffer_size;
}

static_assert(fits_line_buffer(title_1, 1, 1) && fits_line_buffer(title_2, 1, 2) && fits_line_buffer(title_3, 1, 3) &&
              fits_line_buffer(title_4, 1, 1) && fits_line_buffer(title_5, 1, 2) && fits_line_buffer(title_6, 1, 3));
static_assert(fits_line_buffer(plain_total_line, 0, 1) && fits_line_buffer(coloured_total_line, 0, 1));

}  // namespace

void write_page_head(const report_kind& kind, const char* system_name, const run_date& date, report_pair& pair)
{
    // The titles show the year of the century; the call-log names keep the year from 1900.
    int year = date.year % 100;
    char title[line_buffer_size];
    std::size_t length = 0;
    switch (kind.period) {
    case report_period::year:
        length = format_page_line(title, kind.title_format, system_name, year);
        break;
    case report_period::month:
        length = format_page_line(title, kind.title_format, system_name, static_cast<int>(date.month), year);
        break;
    case report_period::day:
        length = format_page_line(title, kind.title_format, system_name, static_cast<int>(date.day),
                                  static_cast<int>(date.month), year);
        break;
    }
    // The title is the same in both forms.
    write_report_text(pair.plain, {title, length});
    write_report_text(pair.coloured, {title, length});

    write_report_text(pair.plain, plain_head_row_1);
    write_report_text(pair.coloured, coloured_head_row_1);
    write_report_text(pair.plain, plain_head_row_2);
    write_report_text(pair.coloured, coloured_head_row_2);
}

void write_page_foot(std::uint32_t calls, report_pair& pair)
{
    char total[line_buffer_size];
    write_report_text(pair.plain, plain_divider_line);
    std::size_t length = format_page_line(total, plain_total_line, static_cast<unsigned long>(calls));
    write_report_text(pair.plain, {total, length});
    write_report_text(pair.plain, plain_bottom_line);
    write_report_text(pair.coloured, coloured_divider_line);
    length = format_page_line(total, coloured_total_line, static_cast<unsigned long>(calls));
    write_report_text(pair.coloured, {total, length});
    write_report_text(pair.coloured, coloured_bottom_line);
    write_report_text(pair.plain, plain_banner_line);
    write_report_text(pair.coloured, coloured_banner_line);
}
