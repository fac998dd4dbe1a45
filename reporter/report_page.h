// The page of a report: title, column heads, foot and banner, in both forms.
#ifndef TABRIK_REPORT_PAGE_H
#define TABRIK_REPORT_PAGE_H

#include <cstdint>

#include "report_file.h"

/// The date of the run: day 1-31, month 1-12, year counted from 1900.
struct run_date {
    std::int32_t day, month, year;
};

/// The period of a report kind.
enum class report_period { year, month, day };

/// Writes the title of report kind 1-6, of its period, to both files, then the
/// column-head rows of each form.
void write_page_head(int kind, report_period period, const char* system_name, const run_date& date,
                     report_pair& pair);

/// Writes the divider, total, bottom and banner lines of each form.
void write_page_foot(std::uint32_t calls, report_pair& pair);

#endif
