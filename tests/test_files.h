// Helpers of the tests for files: report bytes written readably, and reading and writing whole files.
#ifndef TABRIK_TEST_FILES_H
#define TABRIK_TEST_FILES_H

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

/// The report bytes of a text written readably: the box characters │├─┤└┘ in
/// UTF-8 become their code page 437 bytes and each "\n" becomes CR LF.
inline std::string report_bytes(const std::string& readable)
{
    static const struct {
        const char* utf8;
        char cp437;
    } boxes[] = {{"│", '\xB3'}, {"├", '\xC3'}, {"─", '\xC4'}, {"┤", '\xB4'}, {"└", '\xC0'}, {"┘", '\xD9'}};
    std::string out;
    for (std::size_t i = 0; i < readable.size();) {
        bool box = false;
        for (const auto& b : boxes) {
            std::string u = b.utf8;
            if (readable.compare(i, u.size(), u) == 0) {
                out += b.cp437;
                i += u.size();
                box = true;
                break;
            }
        }
        if (box)
            continue;
        if (readable[i] == '\n')
            out += '\r';
        out += readable[i++];
    }
    return out;
}

/// The whole content of a file, or "<missing>" when it cannot be read.
inline std::string file_bytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void put_file(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

#endif
