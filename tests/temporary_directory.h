// A directory of its own for each test, removed afterwards.
#ifndef TABRIK_TEMPORARY_DIRECTORY_H
#define TABRIK_TEMPORARY_DIRECTORY_H

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

struct temporary_directory {
    std::string path;

    temporary_directory()
    {
        // A name no other test has: create_directory fails where one exists already.
        static std::mt19937_64 names{std::random_device{}()};
        for (int attempt = 0; path.empty(); ++attempt) {
            if (attempt == 100)
                std::abort();
            auto name = std::filesystem::temp_directory_path() / ("tabrik-test-" + std::to_string(names()));
            std::error_code error;
            if (std::filesystem::create_directory(name, error))
                path = name.string();
        }
        // Only its owner may look in, as with mkdtemp.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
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
