#include "report_page.h"

#include "report_texts.h"

void write_page_head(int kind, report_period period, const char* system_name, const run_date& date,
                     report_pair& pair)
{
    const char* format = title_formats[kind - 1];
    // The titles show the year of the century; the call-log names keep the year from 1900.
    int year = date.year % 100;
    char title[line_buffer_size];
    std::size_t length = line_buffer_size;
    switch (period) {
    case report_period::year:
        length = format_page_line(title, format, system_name, year);
        break;
    case report_period::month:
        length = format_page_line(title, format, system_name, static_cast<int>(date.month), year);
        break;
    case report_period::day:
        length = format_page_line(title, format, system_name, static_cast<int>(date.day),
                                  static_cast<int>(date.month), year);
        break;
    }
    // The title is the same in both forms.
    write_page_line(pair.plain, title, length);
    write_page_line(pair.coloured, title, length);

    write_report_text(pair.plain, plain_head_row_1, sizeof plain_head_row_1 - 1);
    write_report_text(pair.coloured, coloured_head_row_1, sizeof coloured_head_row_1 - 1);
    write_report_text(pair.plain, plain_head_row_2, sizeof plain_head_row_2 - 1);
    write_report_text(pair.coloured, coloured_head_row_2, sizeof coloured_head_row_2 - 1);
}

void write_page_foot(std::uint32_t calls, report_pair& pair)
{
    write_report_text(pair.plain, plain_divider_line, sizeof plain_divider_line - 1);
    char total[line_buffer_size];
    write_page_line(pair.plain, total, format_page_line(total, plain_total_line, static_cast<unsigned long>(calls)));
    write_report_text(pair.plain, plain_bottom_line, sizeof plain_bottom_line - 1);
    write_report_text(pair.coloured, coloured_divider_line, sizeof coloured_divider_line - 1);
    write_page_line(pair.coloured, total,
                    format_page_line(total, coloured_total_line, static_cast<unsigned long>(calls)));
    write_report_text(pair.coloured, coloured_bottom_line, sizeof coloured_bottom_line - 1);
    write_report_text(pair.plain, plain_banner_line, sizeof plain_banner_line - 1);
    write_report_text(pair.coloured, coloured_banner_line, sizeof coloured_banner_line - 1);
}
