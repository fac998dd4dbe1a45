// envdate: the batch file ENVS2.BAT that sets MONWECHS and FILENAME from today's date.
#ifndef ENVDATE_DATE_BATCH_H
#define ENVDATE_DATE_BATCH_H

#include <cstddef>

/// Size of the line buffer of each batch line.
constexpr std::size_t batch_line_size = 122;

/// The calendar date: day 1-31, month 1-12, full year.
struct batch_date {
    int day, month, year;
};

/// Exit statuses of a run.
constexpr int status_written = 0;
constexpr int status_not_written = 255;

/// Formats both lines of the batch file, each with CR LF, into `text`.
/// Returns the number of bytes: 43 for every date the clock can show.
std::size_t format_date_batch(const batch_date& date, char (&text)[2 * batch_line_size]);

/// Replaces the batch file `name` as a whole by a new one holding `text`,
/// synced to disk (replace_file).  False when the new file cannot be
/// created, written, synced, closed or renamed over `name`; the system log
/// then says which and why.
bool write_date_batch(const char* name, const char* text, std::size_t length);

/// Reads the local calendar date of the system's time zone, whatever TZ says.
/// False when the clock cannot be read; the system log then says so.
bool read_batch_date(batch_date& date);

#endif
