// The platform layer on Windows.
//
// Windows has no lock on a directory: instead each temporary file is opened
// without sharing, so that a second run cannot open it, nor remove it, while
// the first has it open; the second run then fails at that file.  Letter case
// does not matter to the file system, and a rename replaces its target only
// through MoveFileEx.  Symbolic links are followed as the system follows them:
// only an administrator, or a user given the right, can make one.
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

// Set by catch_termination for the signal handler.
void (*termination_clean_up)(int);
int termination_status;

// The errno that comes closest to a Windows error, for the failure's reason.
int error_number(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    case ERROR_PATH_NOT_FOUND:
        return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

// Fails with `step` unless `path` names a directory.
failure check_is_directory(const char* path, failure_step step)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return system_failure(step, path, error_number(GetLastError()));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return system_failure(step, path, ENOTDIR);
    return {};
}

void on_termination(int signal_number)
{
    termination_clean_up(signal_number);
    _exit(termination_status);
}

}  // namespace

int close_descriptor(file_descriptor fd)
{
    return _close(fd) == 0 ? 0 : errno;
}

failure open_regular_file(const char* name, unique_fd& fd, std::uint64_t& size)
{
    unique_fd opened(_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (!opened.valid())
        return system_failure(failure_step::open, name, errno);
    struct _stat64 status;
    if (_fstat64(opened.get(), &status) != 0)
        return system_failure(failure_step::open, name, errno);
    if ((status.st_mode & _S_IFMT) != _S_IFREG) {
        failure f = own_failure(failure_step::open, name, failure_cause::not_regular_file);
        f.type = (status.st_mode & _S_IFMT) == _S_IFDIR ? file_type::directory
                 : (status.st_mode & _S_IFMT) == _S_IFCHR ? file_type::character_device
                                                           : file_type::unknown;
        return f;  // opened only to be refused: nothing was read
    }
    size = static_cast<std::uint64_t>(status.st_size);
    fd = std::move(opened);
    return {};
}

failure open_regular_file_in(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size)
{
    char path[failure_file_size];
    int n = std::snprintf(path, sizeof path, "%s%s", dir.path ? dir.path : "", name);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path)
        return system_failure_in(failure_step::open, dir.path ? dir.path : "", name, ENAMETOOLONG);
    return open_regular_file(path, fd, size);
}

failure open_ignoring_case(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size)
{
    // Letter case does not matter to the file system.
    return open_regular_file_in(dir, name, fd, size);
}

failure open_log_directory(const char* path, directory& dir)
{
    // Names are resolved by path, and links followed as the system follows them.
    dir.path = path;
    return check_is_directory(path, failure_step::find_directory);
}

failure read_some(file_descriptor fd, const char* name, void* buffer, std::size_t size, std::size_t& got)
{
    unsigned int chunk = size > 1u << 30 ? 1u << 30 : static_cast<unsigned int>(size);
    int n = _read(fd, buffer, chunk);
    if (n < 0)
        return system_failure(failure_step::read, name, errno);
    got = static_cast<std::size_t>(n);
    return {};
}

failure write_all(file_descriptor fd, const char* name, const char* bytes, std::size_t length)
{
    while (length != 0) {
        unsigned int chunk = length > 1u << 30 ? 1u << 30 : static_cast<unsigned int>(length);
        int n = _write(fd, bytes, chunk);
        if (n < 0)
            return system_failure(failure_step::write, name, errno);
        if (n == 0)
            return system_failure(failure_step::write, name, ENOSPC);  // no progress: a full device
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return {};
}

void start_write_back(file_descriptor, std::uint64_t, std::uint64_t)
{
}

failure sync_file(file_descriptor fd, const char* name)
{
    if (_commit(fd) != 0)
        return system_failure(failure_step::sync, name, errno);
    return {};
}

namespace {

// The path of `name` in `dir`; false when it does not fit.
bool path_in(const directory& dir, const char* name, char (&path)[failure_file_size])
{
    int n = std::snprintf(path, sizeof path, "%s%s", dir.path, name);
    return n >= 0 && static_cast<std::size_t>(n) < sizeof path;
}

}  // namespace

failure open_directory(const char* path, directory& dir)
{
    // Windows has no descriptor of a directory here: names are resolved by path.
    dir.path = path;
    return check_is_directory(path, failure_step::open_directory);
}

failure lock_file_in(const directory&, const char*, unsigned, void (*)(const char*), unique_fd& lock)
{
    // No lock file: each temporary file is opened without sharing instead.
    lock.reset();
    return {};
}

void unlock_file(file_descriptor)
{
    // No lock file here.
}

failure create_new_file_in(const directory& dir, const char* name, unique_fd& fd)
{
    char path[failure_file_size];
    if (!path_in(dir, name, path))
        return system_failure_in(failure_step::create, dir.path, name, ENAMETOOLONG);
    // A leftover goes; a file that another run has open cannot, and then the
    // exclusive creation fails.
    (void)DeleteFileA(path);
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return system_failure(failure_step::create, path, error_number(GetLastError()));
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (opened < 0) {
        int error = errno;
        (void)CloseHandle(handle);  // never written
        (void)DeleteFileA(path);
        return system_failure(failure_step::create, path, error);
    }
    fd.reset(opened);
    return {};
}

int remove_file_in(const directory& dir, const char* name)
{
    char path[failure_file_size];
    if (!path_in(dir, name, path))
        return ENAMETOOLONG;
    return DeleteFileA(path) != 0 ? 0 : error_number(GetLastError());
}

failure replace_file_in(const directory& dir, const char* from, const char* to)
{
    char from_path[failure_file_size], to_path[failure_file_size];
    if (!path_in(dir, from, from_path) || !path_in(dir, to, to_path))
        return system_failure_in(failure_step::rename, dir.path, from, ENAMETOOLONG);
    if (MoveFileExA(from_path, to_path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return system_failure(failure_step::rename, from_path, error_number(GetLastError()));
    return {};
}

failure duplicate_file(file_descriptor, const char*, unique_fd& copy)
{
    // No second descriptor: a file open without sharing cannot be renamed,
    // and no one else could open or replace it meanwhile (check_same_file_in).
    copy.reset();
    return {};
}

failure check_same_file_in(const directory&, const char*, file_descriptor)
{
    // No other process could open the file while it was written, nor remove
    // it: the rename moved the run's own file.
    return {};
}

failure sync_directory(const directory&)
{
    // MOVEFILE_WRITE_THROUGH has made each rename durable already.
    return {};
}

void ignore_file_size_signal()
{
    // Windows has no file size signal.
}

void catch_termination(void (*clean_up)(int signal_number), int status)
{
    termination_clean_up = clean_up;
    termination_status = status;
    (void)std::signal(SIGTERM, on_termination);
    (void)std::signal(SIGINT, on_termination);
}

void sleep_for_ever()
{
    for (;;)
        Sleep(INFINITE);
}

void signal_name(int signal_number, char (&name)[32])
{
    if (signal_number == SIGINT)
        (void)std::snprintf(name, sizeof name, "SIGINT");
    else if (signal_number == SIGTERM)
        (void)std::snprintf(name, sizeof name, "SIGTERM");
    else
        (void)std::snprintf(name, sizeof name, "signal %d", signal_number);
}

failure read_local_date(std::int32_t& day, std::int32_t& month, std::int32_t& years_since_1900)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
    _putenv("TZ=");
    _tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_s(&local, &now) != 0)
        return system_failure(failure_step::read_clock, nullptr, errno);
    day = local.tm_mday;
    month = local.tm_mon + 1;
    years_since_1900 = local.tm_year;
    return {};
}
