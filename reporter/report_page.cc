#include "report_page.h"

#include "report_texts.h"

namespace {

// A line that does not fit the line buffer would be a cut, corrupt report.
void write_page_line(report_file& file, bool fits, std::string_view line)
{
    if (fits)
        write_report_text(file, line);
    else
        fail_report_file(file, own_failure(failure_step::write, file.name, failure_cause::too_long));
}

}  // namespace

void write_page_head(const report_kind& kind, const char* system_name, const run_date& date, report_pair& pair)
{
    // The titles show the year of the century; the call-log names keep the year from 1900.
    int year = date.year % 100;
    char title[line_buffer_size];
    std::size_t length = 0;
    bool fits = false;
    switch (kind.period) {
    case report_period::year:
        fits = format_page_line(title, length, kind.title_format, system_name, year);
        break;
    case report_period::month:
        fits = format_page_line(title, length, kind.title_format, system_name, static_cast<int>(date.month), year);
        break;
    case report_period::day:
        fits = format_page_line(title, length, kind.title_format, system_name, static_cast<int>(date.day),
                                static_cast<int>(date.month), year);
        break;
    }
    // The title is the same in both forms.
    write_page_line(pair.plain, fits, {title, length});
    write_page_line(pair.coloured, fits, {title, length});

    write_report_text(pair.plain, plain_head_row_1);
    write_report_text(pair.coloured, coloured_head_row_1);
    write_report_text(pair.plain, plain_head_row_2);
    write_report_text(pair.coloured, coloured_head_row_2);
}

void write_page_foot(std::uint32_t calls, report_pair& pair)
{
    char total[line_buffer_size];
    std::size_t length = 0;
    write_report_text(pair.plain, plain_divider_line);
    bool fits = format_page_line(total, length, plain_total_line, static_cast<unsigned long>(calls));
    write_page_line(pair.plain, fits, {total, length});
    write_report_text(pair.plain, plain_bottom_line);
    write_report_text(pair.coloured, coloured_divider_line);
    fits = format_page_line(total, length, coloured_total_line, static_cast<unsigned long>(calls));
    write_page_line(pair.coloured, fits, {total, length});
    write_report_text(pair.coloured, coloured_bottom_line);
    write_report_text(pair.plain, plain_banner_line);
    write_report_text(pair.coloured, coloured_banner_line);
}
