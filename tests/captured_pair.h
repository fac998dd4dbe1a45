// A report pair written to files of a temporary directory and read back, for tests.
#ifndef TABRIK_CAPTURED_PAIR_H
#define TABRIK_CAPTURED_PAIR_H

#include <gtest/gtest.h>

#include <string>

#include "file_lookup.h"
#include "report_file.h"
#include "test_files.h"
#include "temporary_directory.h"

// Gives a test a report pair backed by two real files: the constructor creates and attaches them,
// the test writes through `pair`, calls close(), then reads the bytes back with plain() and
// coloured().
struct captured_pair {
    temporary_directory directory;
    report_pair pair;

    // Members are initialised in declaration order: both names below build on this one, and this
    // one on `directory`, so keep the order.
    std::string path = directory.path + directory_separator;
    std::string plain_name = path + "plain";
    std::string coloured_name = path + "coloured";

    captured_pair()
    {
        ::directory dir;
        EXPECT_FALSE(open_directory(path.c_str(), dir));
        unique_fd plain, coloured;
        EXPECT_FALSE(create_new_file_in(dir, "plain", plain));
        EXPECT_FALSE(create_new_file_in(dir, "coloured", coloured));
        EXPECT_FALSE(allocate_report_file(pair.plain, plain_name.c_str()));
        EXPECT_FALSE(allocate_report_file(pair.coloured, coloured_name.c_str()));
        attach_report_file(pair.plain, std::move(plain), plain_name.c_str());
        attach_report_file(pair.coloured, std::move(coloured), coloured_name.c_str());
    }

    /// Closes both files; true when everything written reached them.
    bool close()
    {
        // Both results are taken before they are combined: && between the calls themselves would
        // skip closing the coloured file when the plain one fails.
        bool plain_ok = !close_report_file(pair.plain);
        bool coloured_ok = !close_report_file(pair.coloured);
        return plain_ok && coloured_ok;
    }
    std::string plain() const { return file_bytes(directory / "plain"); }
    std::string coloured() const { return file_bytes(directory / "coloured"); }
};

#endif
