// Captures what a program sends to the system log, whatever the machine's
// log daemon: each call of syslog, vsyslog or their fortified forms appends
// "PRIORITY IDENT MESSAGE" as one line to the file that TABRIK_SYSLOG_CAPTURE
// names.  PRIORITY is "err", "notice" or the number.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* ident = "";

// Without allocating: the tests also capture runs whose memory runs out.
void capture(int priority, const char* format, va_list args)
{
    const char* file = std::getenv("TABRIK_SYSLOG_CAPTURE");
    if (!file)
        return;
    char message[4096];
    (void)std::vsnprintf(message, sizeof message, format, args);
    int level = priority & LOG_PRIMASK;
    char number[16];
    (void)std::snprintf(number, sizeof number, "%d", level);
    const char* name = level == LOG_ERR ? "err" : level == LOG_NOTICE ? "notice" : number;
    char line[4200];
    int length = std::snprintf(line, sizeof line, "%s %s %s\n", name, ident, message);
    if (length < 0)
        return;
    if (static_cast<std::size_t>(length) >= sizeof line)
        length = sizeof line - 1;
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)write(fd, line, static_cast<std::size_t>(length));
        (void)close(fd);
    }
}

}  // namespace

extern "C" {

void openlog(const char* name, int, int)
{
    ident = name ? name : "";
}

void closelog()
{
}

void vsyslog(int priority, const char* format, va_list args)
{
    capture(priority, format, args);
}

void syslog(int priority, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    capture(priority, format, args);
    va_end(args);
}

void __vsyslog_chk(int priority, int, const char* format, va_list args)
{
    capture(priority, format, args);
}

void __syslog_chk(int priority, int, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    capture(priority, format, args);
    va_end(args);
}

}
