// rufzahl.cfg: the three settings of a run.
#include "configuration.h"

#include <cstdio>
#include <cstring>

#include "file_lookup.h"
#include "files.h"

namespace {

bool is_configuration_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The configuration file read as text: CR is dropped wherever it stands, and
// 0x1A ends the file for good.
struct configuration_reader {
    file_descriptor fd;
    const char* name;
    bool ended = false;
    failure error;  // of a read
    std::size_t filled = 0;
    std::size_t next_byte = 0;
    unsigned char buffer[512] = {};

    int next()
    {
        for (;;) {
            if (ended)
                return EOF;
            if (next_byte == filled) {
                std::size_t n = 0;
                error = read_some(fd, name, buffer, sizeof buffer, n);
                if (error || n == 0) {
                    ended = true;
                    return EOF;
                }
                filled = n;
                next_byte = 0;
            }
            int c = buffer[next_byte++];
            if (c == 0x1A)
                ended = true;
            else if (c != '\r')
                return c;
        }
    }
};

// Reads the next token into `setting`; false when it is longer than name_size - 1 characters.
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

}  // namespace

failure read_configuration(const char* name, run_settings& settings)
{
    unique_fd fd;
    std::uint64_t size;
    directory current;
    current.path = "";
    if (failure f = open_ignoring_case(current, name, fd, size))
        return f;
    configuration_reader reader{fd.get(), name, false, {}};
    bool fits = read_token(reader, settings.system_name) && read_token(reader, settings.report_directory) &&
                read_token(reader, settings.log_directory);
    fd.reset();  // a file only read: a failed close loses nothing of it
    if (reader.error)
        return reader.error;
    if (!fits || !end_with_separator(settings.report_directory) || !end_with_separator(settings.log_directory))
        return own_failure(failure_step::read, name, failure_cause::too_long);
    return {};
}
