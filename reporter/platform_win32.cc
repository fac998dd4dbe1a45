// The platform layer on Windows.
//
// Windows has no lock on a directory: instead each temporary file is opened
// without sharing, so that a second run cannot open it, nor remove it, while
// the first has it open; the second run then fails at that file.  Letter case
// does not matter to the file system, and a rename replaces its target only
// through MoveFileEx.
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {

// Set by catch_termination for the signal handler.
void (*termination_clean_up)();
int termination_status;

void on_termination(int /*signal_number*/)
{
    termination_clean_up();
    _exit(termination_status);
}

}  // namespace

open_result open_regular_file(const char* name, file_descriptor& fd, std::uint64_t& size)
{
    fd = _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        return errno == ENOENT ? open_result::missing : open_result::failed;
    struct _stat64 status;
    if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        (void)_close(fd);  // opened only to be refused: nothing was read
        fd = no_file;
        return open_result::failed;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return open_result::opened;
}

open_result open_ignoring_case(const char* name, file_descriptor& fd, std::uint64_t& size)
{
    return open_regular_file(name, fd, size);
}

long read_file(file_descriptor fd, void* buffer, std::size_t size)
{
    unsigned int chunk = size > 1u << 30 ? 1u << 30 : static_cast<unsigned int>(size);
    return _read(fd, buffer, chunk);
}

bool write_file(file_descriptor fd, const char* bytes, std::size_t length)
{
    while (length != 0) {
        unsigned int chunk = length > 1u << 30 ? 1u << 30 : static_cast<unsigned int>(length);
        int n = _write(fd, bytes, chunk);
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

file_descriptor create_new_file(const char* name)
{
    // A leftover goes; a file that another run has open cannot, and then the
    // exclusive creation fails.
    (void)DeleteFileA(name);
    HANDLE handle = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return no_file;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        (void)CloseHandle(handle);  // never written
        (void)DeleteFileA(name);
        return no_file;
    }
    return fd;
}

void start_write_back(file_descriptor, std::uint64_t, std::uint64_t)
{
}

bool sync_file(file_descriptor fd)
{
    return _commit(fd) == 0;
}

bool close_file(file_descriptor fd)
{
    return _close(fd) == 0;
}

bool remove_file(const char* name)
{
    return DeleteFileA(name) != 0;
}

bool replace_file(const char* from, const char* to)
{
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

file_descriptor lock_directory(const char* directory)
{
    // No lock; the directory must exist, as it must on POSIX.
    DWORD attributes = GetFileAttributesA(directory);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return no_file;
    return 0;
}

bool sync_directory(file_descriptor)
{
    // MOVEFILE_WRITE_THROUGH has made each rename durable already.
    return true;
}

void release_directory(file_descriptor)
{
}

void catch_termination(void (*clean_up)(), int status)
{
    termination_clean_up = clean_up;
    termination_status = status;
    (void)std::signal(SIGTERM, on_termination);
    (void)std::signal(SIGINT, on_termination);
}

bool read_local_date(std::int32_t& day, std::int32_t& month, std::int32_t& year)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
    _putenv("TZ=");
    _tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_s(&local, &now) != 0)
        return false;
    day = local.tm_mday;
    month = local.tm_mon + 1;
    year = local.tm_year;
    return true;
}
