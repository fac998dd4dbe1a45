// rufzahl.cfg: the three settings of a run.
#include "configuration.h"

#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

bool is_configuration_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The configuration file read as text: CR is dropped wherever it stands, and
// 0x1A ends the file for good.
struct configuration_reader {
    file_descriptor fd;
    bool ended = false;
    bool failed = false;
    std::size_t filled = 0;
    std::size_t next_byte = 0;
    unsigned char buffer[512] = {};

    int next()
    {
        for (;;) {
            if (ended)
                return EOF;
            if (next_byte == filled) {
                long n = read_file(fd, buffer, sizeof buffer);
                failed = n < 0;
                if (n <= 0) {
                    ended = true;
                    return EOF;
                }
                filled = static_cast<std::size_t>(n);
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

// Reads the next token into `setting`; false when it is longer than 120 characters.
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

configuration_result read_configuration(const char* name, run_settings& settings)
{
    file_descriptor fd;
    std::uint64_t size;
    if (open_ignoring_case(name, fd, size) != open_result::opened)
        return configuration_result::missing;
    configuration_reader reader{fd};
    bool fits = read_token(reader, settings.system_name) && read_token(reader, settings.report_directory) &&
                read_token(reader, settings.log_directory);
    // A file only read: a failed close loses nothing of it.
    (void)close_file(fd);
    if (reader.failed)
        return configuration_result::missing;
    if (!fits || !end_with_separator(settings.report_directory) || !end_with_separator(settings.log_directory))
        return configuration_result::too_long;
    return configuration_result::read;
}

