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

#include "error_policy.h"
#include "messages.h"
#include "pathnames.h"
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
    int source = open(random_device, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (source < 0)
        return false;
    got = 0;
    while (got < size) {
        ssize_t n = read(source, bytes + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    int error = errno;
    (void)close(source);  // only read
    errno = error;
    return got == size;
}

// Creates the new file for `base` in `directory`, its name in `temporary`;
// -1 when none can be created.
int create_beside(int directory, const char* base, char (&temporary)[NAME_MAX + 1])
{
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        unsigned char bytes[8];
        if (!random_bytes(bytes, sizeof bytes))
            return -1;
        int n = std::snprintf(temporary, sizeof temporary, "%s.%02x%02x%02x%02x%02x%02x%02x%02x", base, bytes[0],
                              bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof temporary) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = openat(directory, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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
batch_failure fill_new_file(int directory, const char* base, int fd, const char* text, std::size_t length)
{
    batch_failure f;
    if (!take_old_permissions(directory, base, fd))
        f = {step_permissions, errno};
    else if (int error = write_all(fd, text, length))
        f = {step_write, error};
    else if (fsync(fd) != 0)
        f = {step_sync, errno};
    // The close alone does not prove that the lines reached the disk; its failure still counts.
    if (close(fd) != 0 && !f)
        f = {step_close, errno};
    return f;
}

}  // namespace

batch_failure replace_file(const char* name, const char* text, std::size_t length)
{
    // The current directory holds the new file, and is synced after the rename.
    const char* base = name;
    int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return {step_open_directory, errno};
    char temporary[NAME_MAX + 1];
    batch_failure f;
    int fd = create_beside(directory, base, temporary);
    if (fd < 0) {
        f = {step_create, errno};
    } else {
        f = fill_new_file(directory, base, fd, text, length);
        if (!f && renameat(directory, temporary, directory, base) != 0)
            f = {step_replace, errno};
        if (f)
            (void)unlinkat(directory, temporary, 0);  // nothing of it is in place
    }
    // A file system that cannot sync a directory is no failure.
    if (!f && fsync(directory) != 0 && !is_directory_sync_unsupported_error(errno))
        f = {step_sync_directory, errno};
    (void)close(directory);  // only read
    return f;
}
