// The six report kinds: their table, their file names, and the writing of one kind.
#ifndef TABRIK_REPORT_KIND_H
#define TABRIK_REPORT_KIND_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "call_record.h"
#include "configuration.h"
#include "failure.h"
#include "report_file.h"
#include "report_texts.h"
#include "run_lock.h"
#include "temporary_pair.h"

/// The date of the run: day 1-31, month 1-12, year counted from 1900.
struct run_date {
    std::int32_t day, month, year;
};

/// The period of a report kind: whose call log it reads, which switch suppresses it.
enum class report_period { year, month, day };

/// One row of the table of report kinds.
struct report_kind {
    int number;                    // 1-6, the order of the run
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
    {1, report_period::year, outgoing, title_1, year_log_format, "OUTY.$$1", "OUTY.$$2", "OUTY.ASC", "OUTY.ANS"},
    {2, report_period::month, outgoing, title_2, month_log_format, "OUTM.$$1", "OUTM.$$2", "OUTM.ASC", "OUTM.ANS"},
    {3, report_period::day, outgoing, title_3, day_log_format, "OUTD.$$1", "OUTD.$$2", "OUTD.ASC", "OUTD.ANS"},
    {4, report_period::year, incoming, title_4, year_log_format, "INY.$$1", "INY.$$2", "INY.ASC", "INY.ANS"},
    {5, report_period::month, incoming, title_5, month_log_format, "INM.$$1", "INM.$$2", "INM.ASC", "INM.ANS"},
    {6, report_period::day, incoming, title_6, day_log_format, "IND.$$1", "IND.$$2", "IND.ASC", "IND.ANS"},
};

/// How many kinds a run goes through.
constexpr std::size_t report_kind_count = std::size(report_kinds);

/// The five file names of one report kind, each with its directory.
struct kind_files {
    char call_log[name_size];
    char plain_temporary[name_size];
    char coloured_temporary[name_size];
    char plain_final[name_size];
    char coloured_final[name_size];
};

/// Forms the file names of `kind`.  False when one would exceed 120 characters.
bool form_kind_files(const report_kind& kind, const run_settings& settings, const run_date& date,
                     kind_files& files);

/// Records read between two looks at the run's cancel flag.
constexpr std::uint32_t records_between_cancel_checks = 1000;

/// Writes the report pair of one kind, its call log read from `logs`, under its temporary names, flushed,
/// synced and closed (and kept open in `kept`), taking the run's lock first;
/// `written` tells whether there is a pair to install.  A kind whose call log does not exist is no
/// failure: nothing of it is touched and `written` stays false.  A kind that
/// fails leaves no temporary file, but for the empty plain one when the
/// coloured one cannot be created.  With `cancel` set, the kind stops soon
/// and fails with failure_step::cancel.
failure process_report_kind(const report_kind& kind, const kind_files& files, const run_settings& settings,
                            const run_date& date, const directory& logs, run_lock& lock, report_pair& pair,
                            call_log& log, const std::atomic<bool>& cancel, written_pair& kept, bool& written);

#endif
