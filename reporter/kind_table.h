// The six report kinds of a run in a table, the date of the run, and the
// names of a kind's files formed from the two and the settings.  Data at the
// bottom: it includes the texts, for the titles, and the configuration, for
// the settings and the size of a name, and nothing of the formatter or of
// the run.
#ifndef TABRIK_KIND_TABLE_H
#define TABRIK_KIND_TABLE_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "configuration.h"
#include "report_texts.h"

/// The date of the run: day 1-31, month 1-12, year counted from 1900.
struct run_date {
    std::int32_t day, month, year;
};

/// The period of a report kind: whose call log it reads, which switch suppresses it.
enum class report_period { year, month, day };

/// One row of the table of report kinds.
struct report_kind {
    int number;                    // 1-6, the order of the run
    const char* name;              // as the system log names it
    report_period period;
    std::int32_t direction;        // of the calls selected: 1 incoming, 2 outgoing
    const char* title_format;      // of the title, to vsnprintf
    const char* call_log;          // format of its name: "%s" the directory, then year, month, day
    const char* plain_temporary;   // names in the report directory
    const char* coloured_temporary;
    const char* plain_final;
    const char* coloured_final;
};

constexpr std::int32_t incoming = 1;
constexpr std::int32_t outgoing = 2;

// The log writer names the yearly log "%sIN%02.2d%..ASC", its "%.." printing
// one full stop; these are the same names in standard conversions.  Each
// format takes the directory, year, month and day, and uses what it needs.
inline constexpr char year_log_format[] = "%sIN%02.2d.ASC";
inline constexpr char month_log_format[] = "%sIN%02.2d%02.2d.ASC";
inline constexpr char day_log_format[] = "%sIN%02.2d%02.2d%02.2d.ASC";

/// The report kinds in the order of the run.
inline constexpr report_kind report_kinds[] = {
    {1, "OUTY", report_period::year, outgoing, title_1, year_log_format, "OUTY.$$1", "OUTY.$$2", "OUTY.ASC",
     "OUTY.ANS"},
    {2, "OUTM", report_period::month, outgoing, title_2, month_log_format, "OUTM.$$1", "OUTM.$$2", "OUTM.ASC",
     "OUTM.ANS"},
    {3, "OUTD", report_period::day, outgoing, title_3, day_log_format, "OUTD.$$1", "OUTD.$$2", "OUTD.ASC",
     "OUTD.ANS"},
    {4, "INY", report_period::year, incoming, title_4, year_log_format, "INY.$$1", "INY.$$2", "INY.ASC", "INY.ANS"},
    {5, "INM", report_period::month, incoming, title_5, month_log_format, "INM.$$1", "INM.$$2", "INM.ASC", "INM.ANS"},
    {6, "IND", report_period::day, incoming, title_6, day_log_format, "IND.$$1", "IND.$$2", "IND.ASC", "IND.ANS"},
};

/// How many kinds a run goes through.
constexpr std::size_t report_kind_count = std::size(report_kinds);

// The shape of a table of kinds, worked out at compile time, so that the
// arrays sized by it follow the table and a table the run cannot write is
// refused by the compiler.  Each takes the table, so that a test can ask
// about a table of its own.

/// How many kinds of `table` read the call log of `period`.
constexpr std::size_t kinds_of_period(std::span<const report_kind> table, report_period period)
{
    std::size_t count = 0;
    for (const report_kind& kind : table)
        count += kind.period == period ? 1 : 0;
    return count;
}

/// How many kinds of `table` of `period` select the calls of `direction`.
constexpr std::size_t kinds_of_period(std::span<const report_kind> table, report_period period,
                                      std::int32_t direction)
{
    std::size_t count = 0;
    for (const report_kind& kind : table)
        count += kind.period == period && kind.direction == direction ? 1 : 0;
    return count;
}

/// How many periods `table` has, each counted once.
constexpr std::size_t count_periods(std::span<const report_kind> table)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        bool first = true;
        for (std::size_t j = 0; j < i; ++j)
            first = first && table[j].period != table[i].period;
        count += first ? 1 : 0;
    }
    return count;
}

/// The most kinds that one period of `table` holds.
constexpr std::size_t most_kinds_of_a_period(std::span<const report_kind> table)
{
    std::size_t most = 0;
    for (const report_kind& kind : table)
        most = kinds_of_period(table, kind.period) > most ? kinds_of_period(table, kind.period) : most;
    return most;
}

/// True when no period of `table` holds two kinds of one direction, and
/// each kind's number is its place in the table, from 1.
constexpr bool kinds_are_in_order(std::span<const report_kind> table)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (kinds_of_period(table, table[i].period, table[i].direction) != 1 ||
            table[i].number != static_cast<int>(i) + 1)
            return false;
    return true;
}

/// Periods of a run: each is one pass over one call log.
constexpr std::size_t period_count = count_periods(report_kinds);

/// Kinds of one period at most, which share its call log.
constexpr std::size_t kinds_per_period = most_kinds_of_a_period(report_kinds);

// One pass gives each record to the one kind of its direction, and the
// registry and the log lines find a kind by its number.
static_assert(kinds_are_in_order(report_kinds), "a period holds at most one kind per direction, numbered 1 to n");

/// The row of kind `number`, 1-6.
inline const report_kind& kind_numbered(int number)
{
    return report_kinds[number - 1];
}

/// The five file names of one report kind, each within its directory: the
/// call log in the log directory, the reports in the report directory.  The
/// files are opened relative to their directory, and a path is formed only
/// to name a file in the system log.
struct kind_files {
    char call_log[name_size];
    char plain_temporary[name_size];
    char coloured_temporary[name_size];
    char plain_final[name_size];
    char coloured_final[name_size];
};

/// Forms the file names of `kind`.  False when one, with its directory,
/// would exceed name_size - 1 characters.
bool form_kind_files(const report_kind& kind, const run_settings& settings, const run_date& date,
                     kind_files& files);

#endif
