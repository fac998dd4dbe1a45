// Opening by name on Windows.
//
// Letter case does not matter to the file system.  Symbolic links are
// followed as the system follows them: only an administrator, or a user
// given the right, can make one.
#include "file_lookup.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "windows_error.h"

namespace {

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

}  // namespace

failure open_regular_file_in(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size)
{
    char path[failure_file_size];
    int n = std::snprintf(path, sizeof path, "%s%s", dir.path ? dir.path : "", name);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path)
        return system_failure_in(failure_step::open, dir.path ? dir.path : "", name, ENAMETOOLONG);
    unique_fd opened(_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (!opened.valid())
        return system_failure(failure_step::open, path, errno);
    struct _stat64 status;
    if (_fstat64(opened.get(), &status) != 0)
        return system_failure(failure_step::open, path, errno);
    if ((status.st_mode & _S_IFMT) != _S_IFREG) {
        failure f = own_failure(failure_step::open, path, failure_cause::not_regular_file);
        f.type = (status.st_mode & _S_IFMT) == _S_IFDIR ? file_type::directory
                 : (status.st_mode & _S_IFMT) == _S_IFCHR ? file_type::character_device
                                                           : file_type::unknown;
        return f;  // opened only to be refused: nothing was read
    }
    size = static_cast<std::uint64_t>(status.st_size);
    fd = std::move(opened);
    return {};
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

failure open_directory(const char* path, directory& dir)
{
    // Windows has no descriptor of a directory here: names are resolved by path.
    dir.path = path;
    return check_is_directory(path, failure_step::open_directory);
}
