// The page of a report: title, column heads, foot and banner, in both forms.
#ifndef TABRIK_REPORT_PAGE_H
#define TABRIK_REPORT_PAGE_H

#include <cstdint>

#include "report_file.h"
#include "kind_table.h"

/// Writes the title of `kind` to both files, then the column-head rows of each form.
void write_page_head(const report_kind& kind, const char* system_name, const run_date& date, report_pair& pair);

/// Writes the divider, total, bottom and banner lines of each form.
void write_page_foot(std::uint32_t calls, report_pair& pair);

#endif
