#include "write_all.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "file_size_signal.h"

namespace {

// What the next writes on one descriptor answer, in turn: a count of bytes
// (that many of them written) or -1 with an errno.  Once they are used up,
// or on any other descriptor, writes are the system's.
struct write_answer {
    ssize_t result;
    int error;
};
int scripted_fd = -1;
std::vector<write_answer> scripted;
std::size_t next_answer = 0;

}  // namespace

// Stands in for the C library's write, so that a row can have a write
// interrupted or taking nothing, which no real file does at will.
extern "C" ssize_t write(int fd, const void* bytes, size_t length)
{
    if (fd == scripted_fd && next_answer < scripted.size()) {
        write_answer answer = scripted[next_answer++];
        if (answer.result < 0) {
            errno = answer.error;
            return -1;
        }
        length = static_cast<size_t>(answer.result) < length ? static_cast<size_t>(answer.result) : length;
    }
    return syscall(SYS_write, fd, bytes, length);
}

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

TEST(WriteAll, AnInterruptedWriteIsTriedAgainAndOneThatTakesNothingIsAFullDisk)
{
    struct answers_case {
        const char* what;
        std::vector<write_answer> answers;
        int error;              // what write_all returns
        std::size_t written;    // bytes of the buffer in the file, from its start
    };
    const answers_case cases[] = {
        {"interrupted", {{-1, EINTR}}, 0, 10},
        {"interrupted twice, after a short write", {{4, 0}, {-1, EINTR}, {-1, EINTR}}, 0, 10},
        {"nothing taken", {{0, 0}}, ENOSPC, 0},
        {"nothing taken after a short write", {{4, 0}, {0, 0}}, ENOSPC, 4},
        {"interrupted, then nothing taken", {{-1, EINTR}, {0, 0}}, ENOSPC, 0},
        {"an error after a short write", {{4, 0}, {-1, EIO}}, EIO, 4},
    };
    const std::string bytes = numbered_bytes(10);
    for (const answers_case& c : cases) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        scripted_fd = fileno(file);
        scripted = c.answers;
        next_answer = 0;
        EXPECT_EQ(write_all(scripted_fd, bytes.data(), bytes.size()), c.error) << c.what;
        EXPECT_EQ(next_answer, c.answers.size()) << c.what << ": every answer asked for";
        scripted_fd = -1;
        char got[32];
        ssize_t n = pread(fileno(file), got, sizeof got, 0);
        ASSERT_GE(n, 0) << c.what;
        EXPECT_EQ(std::string(got, static_cast<std::size_t>(n)), bytes.substr(0, c.written)) << c.what;
        ASSERT_EQ(std::fclose(file), 0);
    }
}

}  // namespace
