// What snprintf makes of a fixed format, each "\n" of the format as CR LF:
// the reference against which the compile-time formatter is held.
#ifndef TABRIK_PRINTF_REFERENCE_H
#define TABRIK_PRINTF_REFERENCE_H

#include <cstdio>
#include <string>

// The formats reach snprintf as they are, flags the compiler frowns on included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename... Args>
std::string printed(const char* format, const Args&... args)
{
    std::string crlf_format;
    for (const char* p = format; *p; ++p) {
        if (*p == '\n')
            crlf_format += '\r';
        crlf_format += *p;
    }
    char line[512];
    int length = std::snprintf(line, sizeof line, crlf_format.c_str(), args...);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof line)
        return "<snprintf failed or overflowed>";
    return std::string(line, static_cast<std::size_t>(length));
}
#pragma GCC diagnostic pop

#endif
