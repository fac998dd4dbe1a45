// Arbitrary bytes as rufzahl.cfg, held to a plain model of the configuration.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "configuration.h"
#include "files.h"

namespace {

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A name in the current directory, where a run reads rufzahl.cfg: the
// fuzzer works in /tmp.
std::string configuration_name()
{
    check(chdir("/tmp") == 0, "current directory /tmp");
    return "tabrik-configuration-fuzz-" + std::to_string(getpid()) + ".cfg";
}

// What the configuration must give: the first three tokens of the text with CR
// dropped and cut at 0x1A, each a C string, the directories closed by a separator.
// True when a setting is too long.
bool model_too_long(const std::string& bytes, std::string (&settings)[3])
{
    std::string text;
    for (char c : bytes) {
        if (c == '\x1A')
            break;
        // A CR is dropped, not taken as a blank: A CR B is the one token AB.
        if (c != '\r')
            text += c;
    }
    std::vector<std::string> tokens;
    std::size_t i = 0;
    const char* blanks = " \t\n\v\f";
    while (tokens.size() < 3) {
        std::size_t start = text.find_first_not_of(blanks, i);
        if (start == std::string::npos)
            break;
        std::size_t end = text.find_first_of(blanks, start);
        if (end == std::string::npos)
            end = text.size();
        tokens.push_back(text.substr(start, end - start));
        i = end;
    }
    // Settings the text does not reach become empty tokens.
    tokens.resize(3);
    bool too_long = false;
    for (int t = 0; t < 3; ++t) {
        // The length is taken before the cut at a zero byte, so a token of 130 bytes with a zero
        // at its sixth is too long although only five would remain.
        too_long = too_long || tokens[t].size() > name_size - 1;
        settings[t] = tokens[t].substr(0, tokens[t].find('\0'));
    }
    for (int t = 1; t < 3; ++t) {
        // An empty directory becomes the separator alone.
        if (settings[t].empty() || settings[t].back() != directory_separator)
            settings[t] += directory_separator;
        // Tested again because a directory of exactly name_size - 1 characters passes above, but
        // no longer fits once the separator is added.
        too_long = too_long || settings[t].size() > name_size - 1;
    }
    return too_long;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string name = configuration_name();
    std::FILE* file = std::fopen(name.c_str(), "wb");
    check(file != nullptr, "configuration written");
    // An empty input may come with a null `data`; the file is then left empty, which is a case to
    // test as well.
    if (size != 0)
        std::fwrite(data, 1, size, file);
    check(std::fclose(file) == 0, "configuration closed");

    run_settings settings;
    failure result = read_configuration(name.c_str(), settings);
    std::string expected[3];
    bool too_long = model_too_long(std::string(reinterpret_cast<const char*>(data), size), expected);
    // A setting that is too long has to be reported with that very cause; any other input has to
    // be read without failure.
    check(too_long ? result.cause == failure_cause::too_long : !result, "result");
    if (!result) {
        const char* got[3] = {settings.system_name, settings.report_directory, settings.log_directory};
        for (int t = 0; t < 3; ++t) {
            check(std::strlen(got[t]) <= name_size - 1, "setting of at most 120 characters");
            check(got[t] == expected[t], "setting as the model has it");
        }
        for (int t = 1; t < 3; ++t) {
            std::size_t length = std::strlen(got[t]);
            // The length is tested first, as an empty setting has no last character to look at.
            check(length != 0 && got[t][length - 1] == directory_separator, "directory ends in a separator");
        }
    }
    std::remove(name.c_str());
    return 0;
}
