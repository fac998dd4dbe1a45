// Today's date, as both programs read it: in the system's own time zone.
#ifndef MAILBOX_LOCAL_DATE_H
#define MAILBOX_LOCAL_DATE_H

/// A day of the calendar.
struct local_date {
    int day = 0;    // 1-31
    int month = 0;  // 1-12
    int year = 0;   // in full, as 2026
};

/// Reads today's date in the system's own time zone, whatever TZ says: to
/// that end it unsets TZ for the whole process, for good, so that every
/// later local time of the process, on any thread, is the system's too.
/// Changing the environment races any other thread's reading of it (a local
/// time, a name looked up), so call it before the process starts a thread.
/// 0, or the system's errno when the clock or the time zone cannot be read.
int read_local_date(local_date& today);

#endif
