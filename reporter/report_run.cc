#include "report_run.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "call_record.h"
#include "call_rows.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

constexpr char configuration_name[] = "rufzahl.cfg";
constexpr char missing_configuration_message[] = "\nUnable to open RUFZAHL.CFG in current directory!\n";
constexpr char long_setting_message[] = "\nSetting too long in RUFZAHL.CFG!\n";

// The log writer names the yearly log "%sIN%02.2d%..ASC", its "%.." printing
// one full stop; this is the same name in standard conversions.
constexpr char year_log_format[] = "%sIN%02.2d.ASC";
constexpr char month_log_format[] = "%sIN%02.2d%02.2d.ASC";
constexpr char day_log_format[] = "%sIN%02.2d%02.2d%02.2d.ASC";

// The table of report kinds 1 to 6.
struct report_kind {
    std::int32_t direction;  // of the calls selected
    const char* plain_temporary;
    const char* coloured_temporary;
    const char* plain_final;
    const char* coloured_final;
};

constexpr std::int32_t incoming = 1;
constexpr std::int32_t outgoing = 2;

constexpr report_kind report_kinds[] = {
    {outgoing, "%sOUTY.$$1", "%sOUTY.$$2", "%sOUTY.ASC", "%sOUTY.ANS"},
    {outgoing, "%sOUTM.$$1", "%sOUTM.$$2", "%sOUTM.ASC", "%sOUTM.ANS"},
    {outgoing, "%sOUTD.$$1", "%sOUTD.$$2", "%sOUTD.ASC", "%sOUTD.ANS"},
    {incoming, "%sINY.$$1", "%sINY.$$2", "%sINY.ASC", "%sINY.ANS"},
    {incoming, "%sINM.$$1", "%sINM.$$2", "%sINM.ASC", "%sINM.ANS"},
    {incoming, "%sIND.$$1", "%sIND.$$2", "%sIND.ASC", "%sIND.ANS"},
};

// A rename that fails is tried this many times in all.
constexpr int rename_attempts = 3;

// Large enough that a call log is read in few system calls.
constexpr std::size_t log_buffer_size = 1 << 18;

// Closes the call log when a kind ends early.
struct log_file {
    std::FILE* stream;
    ~log_file()
    {
        // Nothing read from it can be lost by a failed close.
        if (stream)
            (void)std::fclose(stream);
    }
};

bool is_configuration_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The configuration file read as text: CR is dropped wherever it stands, and
// 0x1A ends the file for good.
struct configuration_reader {
    std::FILE* file;
    bool ended = false;

    int next()
    {
        int c = EOF;
        while (!ended && (c = std::getc(file)) == '\r')
            ;
        if (c == EOF || c == 0x1A) {
            ended = true;
            return EOF;
        }
        return c;
    }
};

// Reads the next token into `setting`; false when it is longer than 120 characters.
bool read_token(configuration_reader& reader, char (&setting)[name_size])
{
    int c = reader.next();
    while (c != EOF && is_configuration_blank(c))
        c = reader.next();
    std::size_t length = 0;
    for (; c != EOF && !is_configuration_blank(c); c = reader.next()) {
        if (length == name_size - 1)
            return false;
        setting[length++] = static_cast<char>(c);
    }
    setting[length] = '\0';
    return true;
}

bool end_with_separator(char (&directory)[name_size])
{
    std::size_t length = std::strlen(directory);
    if (length != 0 && directory[length - 1] == directory_separator)
        return true;
    if (length == name_size - 1)
        return false;
    directory[length] = directory_separator;
    directory[length + 1] = '\0';
    return true;
}

#ifndef _WIN32
bool equal_ignoring_case(const std::string& a, const char* b)
{
    std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
#endif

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

bool format_log_name(char (&name)[name_size], int kind, const char* directory, const run_date& date)
{
    switch ((kind - 1) % 3) {
    case 0:
        return format_file_name(name, year_log_format, directory, date.year);
    case 1:
        return format_file_name(name, month_log_format, directory, date.year, date.month);
    default:
        return format_file_name(name, day_log_format, directory, date.year, date.month, date.day);
    }
}

// Gives up a kind that cannot be written whole: its temporary files go, its final reports stay.
void abandon_report_pair(report_pair& pair, const kind_names& names)
{
    for (report_file* file : {&pair.plain, &pair.coloured}) {
        if (file->stream)
            (void)std::fclose(file->stream);
        file->stream = nullptr;
    }
    // A temporary file that cannot be removed is overwritten by the next run.
    (void)std::remove(names.plain_temporary);
    (void)std::remove(names.coloured_temporary);
}

// Renames `from` over `to` in one step, replacing it.
bool replace_file(const char* from, const char* to)
{
#ifdef _WIN32
    // Windows' rename does not replace an existing file; MoveFileEx does.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from, to) == 0;
#endif
}

bool rename_with_retries(const char* from, const char* to)
{
    for (int attempt = 0; attempt < rename_attempts; ++attempt)
        if (replace_file(from, to))
            return true;
    return false;
}

}  // namespace

run_options read_options(int argc, const char* const* argv)
{
    run_options options;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-j") || !std::strcmp(a, "-J") || !std::strcmp(a, "-y") || !std::strcmp(a, "-Y"))
            options.no_yearly = true;
        if (!std::strcmp(a, "-m") || !std::strcmp(a, "-M"))
            options.no_monthly = true;
    }
    return options;
}

std::FILE* open_ignoring_case(const char* name)
{
    std::FILE* file = std::fopen(name, "rb");
#ifdef _WIN32
    // Letter case does not matter to the file system here.
    return file;
#else
    if (file || errno != ENOENT)
        return file;

    const char* slash = std::strrchr(name, directory_separator);
    std::string directory = slash ? std::string(name, static_cast<std::size_t>(slash - name + 1)) : std::string();
    const char* base = slash ? slash + 1 : name;
    std::error_code error;
    std::string found;
    for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory.c_str(), error), end;
         !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        // The smallest match, so that the choice does not hang on the order of the directory.
        if (equal_ignoring_case(entry, base) && (found.empty() || entry < found))
            found = entry;
    }
    if (found.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return std::fopen((directory + found).c_str(), "rb");
#endif
}

configuration_result read_configuration(const char* name, run_settings& settings)
{
    std::FILE* file = open_ignoring_case(name);
    if (!file)
        return configuration_result::missing;
    configuration_reader reader{file};
    bool fits = read_token(reader, settings.system_name) && read_token(reader, settings.report_directory) &&
                read_token(reader, settings.log_directory);
    bool failed = std::ferror(file) != 0;
    (void)std::fclose(file);
    if (failed)
        return configuration_result::missing;
    if (!fits || !end_with_separator(settings.report_directory) || !end_with_separator(settings.log_directory))
        return configuration_result::too_long;
    return configuration_result::read;
}

bool form_kind_names(int kind, const run_settings& settings, const run_date& date, kind_names& names)
{
    const report_kind& k = report_kinds[kind - 1];
    const char* reports = settings.report_directory;
    return format_log_name(names.call_log, kind, settings.log_directory, date) &&
           format_file_name(names.plain_temporary, k.plain_temporary, reports) &&
           format_file_name(names.coloured_temporary, k.coloured_temporary, reports) &&
           format_file_name(names.plain_final, k.plain_final, reports) &&
           format_file_name(names.coloured_final, k.coloured_final, reports);
}

bool install_report_pair(const kind_names& names)
{
    // A rename replaces its target atomically, so a reader finds the old report or the new one.
    return rename_with_retries(names.plain_temporary, names.plain_final) &&
           rename_with_retries(names.coloured_temporary, names.coloured_final);
}

bool process_report_kind(int kind, const run_settings& settings, const run_date& date)
{
    kind_names names;
    if (!form_kind_names(kind, settings, date, names))
        return false;
    log_file log{open_ignoring_case(names.call_log)};
    if (!log.stream)
        return true;
    (void)std::setvbuf(log.stream, nullptr, _IOFBF, log_buffer_size);

    report_pair pair;
    if (!create_report_file(pair.plain, names.plain_temporary))
        return false;
    if (!create_report_file(pair.coloured, names.coloured_temporary))
        return false;

    write_page_head(kind, settings.system_name, date, pair);
    const std::int32_t direction = report_kinds[kind - 1].direction;
    std::uint32_t calls = 0;
    call_record record;
    decoded_call call;
    read_result result;
    while ((result = read_call_record(log.stream, record)) == read_result::record) {
        if (record_direction(record) != direction)
            continue;
        ++calls;
        decode_call_record(record, call);
        write_call_row_pair(call, pair);
        if (pair.plain.failed || pair.coloured.failed)
            break;
    }
    bool read_failed = result == read_result::failed;
    bool log_closed = std::fclose(log.stream) == 0;
    log.stream = nullptr;
    if (read_failed || !log_closed) {
        abandon_report_pair(pair, names);
        return false;
    }

    write_page_foot(calls, pair);
    bool plain_ok = close_report_file(pair.plain);
    bool coloured_ok = close_report_file(pair.coloured);
    if (!plain_ok || !coloured_ok) {
        abandon_report_pair(pair, names);
        return false;
    }
    return install_report_pair(names);
}

bool read_run_date(run_date& date)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
#ifdef _WIN32
    _putenv("TZ=");
    _tzset();
#else
    unsetenv("TZ");
    tzset();
#endif
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    bool converted = now != static_cast<std::time_t>(-1) && localtime_s(&local, &now) == 0;
#else
    bool converted = now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr;
#endif
    date = run_date{local.tm_mday, local.tm_mon + 1, local.tm_year};
    return converted;
}

int run_tabrik(int argc, const char* const* argv)
{
    run_options options = read_options(argc, argv);
    run_settings settings;
    switch (read_configuration(configuration_name, settings)) {
    case configuration_result::missing:
        (void)std::fputs(missing_configuration_message, stdout);
        return status_failed;
    case configuration_result::too_long:
        (void)std::fputs(long_setting_message, stdout);
        return status_failed;
    case configuration_result::read:
        break;
    }

    run_date date;
    if (!read_run_date(date))
        return status_failed;
    kind_names names;
    for (int kind = 1; kind <= 6; ++kind) {
        if (!form_kind_names(kind, settings, date, names)) {
            (void)std::fputs(long_setting_message, stdout);
            return status_failed;
        }
    }

    for (int kind = 1; kind <= 6; ++kind) {
        bool yearly = kind == 1 || kind == 4;
        bool monthly = kind == 2 || kind == 5;
        if ((yearly && options.no_yearly) || (monthly && options.no_monthly))
            continue;
        if (!process_report_kind(kind, settings, date))
            return status_failed;
    }
    return status_complete;
}
