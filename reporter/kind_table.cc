#include "kind_table.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Formats a name within `directory`; false when the two would not fit a
// name's buffer.  The formats reach vsnprintf unchanged, so the compiler
// does not rewrite their conversions.
bool format_file_name(char (&name)[name_size], const char* directory, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(name, name_size, format, args);
    va_end(args);
    return n >= 0 && std::strlen(directory) + static_cast<std::size_t>(n) < name_size;
}

}  // namespace

bool form_kind_files(const report_kind& kind, const run_settings& settings, const run_date& date,
                     kind_files& files)
{
    const char* reports = settings.report_directory;
    // The call log's format names its directory first: here, within it, none.
    return format_file_name(files.call_log, settings.log_directory, kind.call_log, "", date.year, date.month,
                            date.day) &&
           format_file_name(files.plain_temporary, reports, "%s", kind.plain_temporary) &&
           format_file_name(files.coloured_temporary, reports, "%s", kind.coloured_temporary) &&
           format_file_name(files.plain_final, reports, "%s", kind.plain_final) &&
           format_file_name(files.coloured_final, reports, "%s", kind.coloured_final);
}
