// The system log on Windows: the Application event log.
#include "system_log.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

bool write_system_log(log_priority priority, const char* ident, const char* line)
{
    // Where the event log cannot be opened, the line is lost, not the run.
    HANDLE source = RegisterEventSourceA(nullptr, ident);
    if (!source)
        return false;
    const char* strings[] = {line};
    BOOL reported = ReportEventA(source, priority == log_priority::error ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE,
                                 0, 0, nullptr, 1, 0, strings, nullptr);
    (void)DeregisterEventSource(source);
    return reported != 0;
}
