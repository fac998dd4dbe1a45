// Replacing the batch file on POSIX systems.
//
// Implementation details: ENVS2.BAT is replaced, never rewritten in place, so
// that a batch job reading it meanwhile finds the old lines or the new ones,
// never a mix of two dates.  The new file is created beside it under a name
// no one can guess in advance (ENVS2.BAT. and 16 random hexadecimal digits),
// exclusively, given the permission bits of the file it replaces, written,
// synced and closed; then it is renamed over ENVS2.BAT and the directory is
// synced.  A failure before the rename removes the new file.  A run that is
// killed may leave its new file behind; the next run takes a name of its own
// and does not mind it.
#include "replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "error_policy.h"
#include "messages.h"
#include "pathnames.h"
#include "unique_fd.h"
#include "write_all.h"

namespace {

// Names tried for the new file.  Another user cannot take a random name in
// advance, so a name is taken only by chance; a run that meets this many
// taken names has a source of random bytes that is not random.
constexpr int name_attempts = 16;

// Fills `bytes` with random bytes: getrandom, or /dev/urandom where the
// kernel has no getrandom.  False when neither gives them.
bool random_bytes(unsigned char* bytes, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = getrandom(bytes + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got == size)
        return true;
    unique_fd source(open(random_device, O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!source.valid())
        return false;
    got = 0;
    while (got < size) {
        ssize_t n = read(source.get(), bytes + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // The errno of the read is the one the caller reports.
    int error = errno;
    source.reset();  // only read
    errno = error;
    return got == size;
}

// Creates the new file for `base` in `directory`, its name in `temporary`;
// none (errno says why) when none can be created.
unique_fd create_beside(int directory, const char* base, char (&temporary)[NAME_MAX + 1])
{
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        unsigned char bytes[8];
        if (!random_bytes(bytes, sizeof bytes))
            return unique_fd();
        int n = std::snprintf(temporary, sizeof temporary, "%s.%02x%02x%02x%02x%02x%02x%02x%02x", base, bytes[0],
                              bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof temporary) {
            errno = ENAMETOOLONG;
            return unique_fd();
        }
        unique_fd fd(
            openat(directory, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
        if (fd.valid() || errno != EEXIST)
            return fd;
    }
    return unique_fd();
}

// Gives the new file `fd` the permission bits, and as root the owner and
// group, of the regular file at `base`, if there is one.  A file of more than
// one name may be anyone's, linked there by another: its owner is not taken.
bool take_old_permissions(int directory, const char* base, int fd)
{
    struct stat old;
    if (fstatat(directory, base, &old, AT_SYMLINK_NOFOLLOW) != 0)
        return is_missing_error(errno);  // the first run: the new file's own mode
    if (!S_ISREG(old.st_mode))
        return true;  // a link or FIFO planted there is replaced by an ordinary file
    if (geteuid() == 0 && old.st_nlink == 1 && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After the owner, whose change may clear bits.
    return fchmod(fd, old.st_mode & 0777) == 0;
}

// Writes, syncs and closes the new file `fd`, given the permissions of the
// file at `base`; what failed, if anything.  `fd` is closed either way.
batch_failure fill_new_file(int directory, const char* base, unique_fd fd, const char* text, std::size_t length)
{
    batch_failure f;
    if (!take_old_permissions(directory, base, fd.get()))
        f = {step_permissions, errno};
    else if (int error = write_all(fd.get(), text, length))
        f = {step_write, error};
    else if (fsync(fd.get()) != 0)
        f = {step_sync, errno};
    // The close alone does not prove that the lines reached the disk; its failure still counts.
    if (int error = close_descriptor(fd.release()); error != 0 && !f)
        f = {step_close, error};
    return f;
}

}  // namespace

batch_failure replace_file(const char* name, const char* text, std::size_t length)
{
    // The current directory holds the new file, and is synced after the
    // rename; its close decides nothing.
    const char* base = name;
    unique_fd directory(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid())
        return {step_open_directory, errno};
    char temporary[NAME_MAX + 1];
    batch_failure f;
    unique_fd fd = create_beside(directory.get(), base, temporary);
    if (!fd.valid()) {
        f = {step_create, errno};
    } else {
        f = fill_new_file(directory.get(), base, std::move(fd), text, length);
        if (!f && renameat(directory.get(), temporary, directory.get(), base) != 0)
            f = {step_replace, errno};
        if (f)
            (void)unlinkat(directory.get(), temporary, 0);  // nothing of it is in place
    }
    // A file system that cannot sync a directory is no failure.
    if (!f && fsync(directory.get()) != 0 && !is_directory_sync_unsupported_error(errno))
        f = {step_sync_directory, errno};
    return f;
}
