#include "write_all.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "file_size_signal.h"

namespace {

// Bytes that show where a piece went missing or came twice.
std::string numbered_bytes(std::size_t length)
{
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < length; ++i)
        bytes += std::to_string(i) + ' ';
    bytes.resize(length);
    return bytes;
}

TEST(WriteAll, AllOfABufferLargerThanAPipeHolds)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string bytes = numbered_bytes(1 << 20);
    std::string got;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(write_all(ends[1], bytes.data(), bytes.size()), 0);
    ASSERT_EQ(close(ends[1]), 0);
    reader.join();
    ASSERT_EQ(close(ends[0]), 0);
    EXPECT_EQ(got, bytes);
}

TEST(WriteAll, TheErrnoOfTheWriteThatFails)
{
    // A full device, a pipe nobody reads any more, a descriptor not open.
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_EQ(write_all(full, "x", 1), ENOSPC);
    ASSERT_EQ(close(full), 0);

    (void)std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(close(ends[0]), 0);
    EXPECT_EQ(write_all(ends[1], "x", 1), EPIPE);
    ASSERT_EQ(close(ends[1]), 0);

    EXPECT_EQ(write_all(ends[1], "x", 1), EBADF);
}

TEST(WriteAll, PastTheFileSizeLimitTheFirstPieceStaysAndTheRestFails)
{
    // The write up to the limit is a short one; the next fails with EFBIG
    // instead of ending the process.
    ignore_file_size_signal();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string bytes = numbered_bytes(300);
    int error = write_all(fileno(file), bytes.data(), bytes.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(error, EFBIG);
    struct stat status{};
    ASSERT_EQ(fstat(fileno(file), &status), 0);
    EXPECT_EQ(status.st_size, 100);
    ASSERT_EQ(std::fclose(file), 0);
}

}  // namespace
