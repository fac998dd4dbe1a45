/*
 * Builds the failure values of a run and tells a missing file from other failures. The path is
 * copied into the value, so a failure stays valid after the caller's strings are gone.
 */
#include "failure.h"

#include <cstdio>

#include "error_policy.h"

failure system_failure(failure_step step, const char* file, int error)
{
    failure f;
    f.step = step;
    f.error = error;
    if (file)
        (void)std::snprintf(f.file, sizeof f.file, "%s", file);  // a longer path is cut, never overrun
    return f;
}

// Adds no separator: `directory` must end in one, as "log/" and "a" give "log/a".
failure_path path_in(const char* directory, const char* name)
{
    failure_path path;
    // A longer path is cut, never overrun.
    (void)std::snprintf(path.text, sizeof path.text, "%s%s", directory ? directory : "", name);
    return path;
}

failure system_failure_in(failure_step step, const char* directory, const char* name, int error)
{
    return system_failure(step, path_in(directory, name).text, error);
}

failure own_failure(failure_step step, const char* file, failure_cause cause)
{
    failure f = system_failure(step, file, 0);
    f.cause = cause;
    return f;
}

bool is_missing(const failure& f)
{
    // The cause is tested too, because own_failure leaves `error` at 0, which is no errno to
    // judge.
    return (f.step == failure_step::open || f.step == failure_step::list) && f.cause == failure_cause::system &&
           is_missing_error(f.error);
}
