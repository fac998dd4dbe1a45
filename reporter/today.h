// The date of a run, as tabrik reads it: the local date, a failure value when
// the clock cannot be read.
#ifndef TABRIK_TODAY_H
#define TABRIK_TODAY_H

#include <cstdint>

#include "failure.h"
#include "local_date.h"

/// Reads the local calendar date of the system's time zone, whatever TZ says
/// (it unsets TZ for the whole process, so call it before any thread is
/// started: local_date.h): day 1-31, month 1-12, year counted from 1900.
/// Fails with read_clock when the clock cannot be read.
inline failure read_local_date(std::int32_t& day, std::int32_t& month, std::int32_t& years_since_1900)
{
    local_date today;
    if (int error = read_local_date(today))
        return system_failure(failure_step::read_clock, nullptr, error);
    day = today.day;
    month = today.month;
    years_since_1900 = today.year - 1900;
    return {};
}

#endif
