#include "kind_table.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Formats a name; false when it would not fit its buffer.  The formats reach
// vsnprintf unchanged, so the compiler does not rewrite their conversions.
bool format_file_name(char (&name)[name_size], const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(name, name_size, format, args);
    va_end(args);
    return n >= 0 && static_cast<std::size_t>(n) < name_size;
}

}  // namespace

bool form_kind_files(const report_kind& kind, const run_settings& settings, const run_date& date,
                     kind_files& files)
{
    const char* reports = settings.report_directory;
    return format_file_name(files.call_log, kind.call_log, settings.log_directory, date.year, date.month,
                            date.day) &&
           format_file_name(files.plain_temporary, "%s%s", reports, kind.plain_temporary) &&
           format_file_name(files.coloured_temporary, "%s%s", reports, kind.coloured_temporary) &&
           format_file_name(files.plain_final, "%s%s", reports, kind.plain_final) &&
           format_file_name(files.coloured_final, "%s%s", reports, kind.coloured_final);
}
