// Files on Windows.
//
// Windows has no lock on a directory: instead each temporary file is opened
// without sharing, so that a second run cannot open it, nor remove it, while
// the first has it open; the second run then fails at that file.  Names are
// resolved by path, as Windows has no descriptor of a directory here, and a
// rename replaces its target only through MoveFileEx.
#include "files.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "windows_error.h"

const char directory_separator = '\\';

namespace {

// The path of `name` in `dir`; false when it does not fit.
bool path_in(const directory& dir, const char* name, char (&path)[failure_file_size])
{
    int n = std::snprintf(path, sizeof path, "%s%s", dir.path, name);
    return n >= 0 && static_cast<std::size_t>(n) < sizeof path;
}

}  // namespace

failure check_call_log_extent(file_descriptor fd, const char* name, std::uint64_t bound, failure_step step,
                              std::uint64_t& size)
{
    // The blocks of a file are not told here: only its size is judged.
    struct _stat64 status;
    if (_fstat64(fd, &status) != 0)
        return system_failure(step, name, errno);
    auto bytes = static_cast<std::uint64_t>(status.st_size);
    if (bytes > bound)
        return own_failure(step, name, failure_cause::log_too_large);
    size = bytes;
    return {};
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

void start_write_back(file_descriptor, std::uint64_t, std::uint64_t)
{
}

failure sync_file(file_descriptor fd, const char* name)
{
    if (_commit(fd) != 0)
        return system_failure(failure_step::sync, name, errno);
    return {};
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

failure check_same_file_in(const directory&, const char*, file_descriptor, failure_step)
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
