// A directory of its own for each test, removed afterwards.
#ifndef TABRIK_TEMPORARY_DIRECTORY_H
#define TABRIK_TEMPORARY_DIRECTORY_H

#include <cstdlib>
#include <filesystem>
#include <string>

struct temporary_directory {
    std::string path;

    temporary_directory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tabrik-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    temporary_directory(const temporary_directory&) = delete;
    temporary_directory& operator=(const temporary_directory&) = delete;
    ~temporary_directory()
    {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }

    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

#endif
