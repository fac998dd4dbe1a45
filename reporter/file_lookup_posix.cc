// Opening by name on POSIX systems.
//
// Implementation details: the mailbox software's own account writes the call
// logs and the report directory while tabrik often runs as root, so no name
// there is trusted.  Files that are read must be regular files, opened
// without blocking so that a FIFO cannot hang the nightly job.  A symlink
// could show root's secrets in every report: a file to read is opened
// without following a link at the end of its name; a link found there is
// opened itself (O_PATH), its owner taken from that descriptor, and its
// target read from it too, so that a link put in its place meanwhile is never
// followed: only the links of root and of the running user are followed,
// each one of a chain judged alike.  The directories on the way are judged by
// the same rule: the log and the report directory, and the directory part of
// a link's target, are walked one component at a time, each opened relative
// to the last without following a link by name (walk_to_directory).  A file
// read must be one that all who may write its directory may read: else one
// of them may have put a hard link to it there (which needs no right to the
// file), or kept one there when its other names went.
#include "file_lookup.h"

#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "error_policy.h"
#include "file_access_posix.h"
#include "file_type_posix.h"
#include "unique_dir_posix.h"

namespace {

// True for a link, `status` its own, that neither root nor the running user made.
bool is_foreign(const struct stat& status)
{
    return status.st_uid != geteuid() && status.st_uid != 0;
}

// Whether `name` in `directory` may be the file looked for in another letter
// case: a regular file or a link to one, or another user's link, whatever it
// points to, so that it is refused rather than passed over.  A name gone
// meanwhile, or a link that leads nowhere, is none; any other error of the
// look is the system's errno, for it does not say whether the file is there.
int may_be_the_file(int directory, const char* name, bool& candidate)
{
    candidate = false;
    struct stat status;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return is_missing_error(errno) ? 0 : errno;
    if (!S_ISLNK(status.st_mode)) {
        candidate = S_ISREG(status.st_mode);
        return 0;
    }
    if (is_foreign(status)) {
        candidate = true;
        return 0;
    }
    if (fstatat(directory, name, &status, 0) != 0)
        return is_missing_error(errno) || errno == ELOOP ? 0 : errno;
    candidate = S_ISREG(status.st_mode);
    return 0;
}

// Links followed from one name before the open gives up, as the kernel's own bound.
constexpr int most_links = 40;

// Takes the next component of `next` into `component` and moves `next` past
// it; `found` is false at the end.  0, or ENAMETOOLONG.
int next_component(const char*& next, char (&component)[NAME_MAX + 1], bool& found)
{
    while (*next == '/')
        ++next;
    found = *next != '\0';
    if (!found)
        return 0;
    const char* end = std::strchr(next, '/');
    std::size_t length = end ? static_cast<std::size_t>(end - next) : std::strlen(next);
    if (length >= sizeof component)
        return ENAMETOOLONG;
    std::memcpy(component, next, length);
    component[length] = '\0';
    next += length;
    return 0;
}

// Puts the target of `link`, a link met in a walk, in front of `next`, what
// is left of `rest` to walk; `next` then points at the start of `rest`.
// 0, or the errno.
int splice_link_target(const unique_fd& link, char (&rest)[PATH_MAX], const char*& next)
{
    char target[PATH_MAX];
    ssize_t length = readlinkat(link.get(), "", target, sizeof target);
    if (length < 0)
        return errno;
    std::size_t left = std::strlen(next);
    std::size_t used = static_cast<std::size_t>(length);
    if (used + 1 + left >= sizeof target)
        return ENAMETOOLONG;
    target[used] = '/';
    std::memcpy(target + used + 1, next, left + 1);
    std::memcpy(rest, target, used + 1 + left + 1);
    next = rest;
    return 0;
}

// Opens the directory `path`, looked up from `start` (a descriptor, or
// AT_FDCWD), one component at a time, each relative to the last and never
// following a symbolic link by name: a link on the way is opened itself,
// judged on that descriptor (only root's and the running user's are
// followed) and its target read through it, a relative target counting from
// the link's directory.  `opened` is a descriptor (O_PATH: searching is all
// it needs) of the directory reached.  Failures are of `step` on `name`.
failure walk_to_directory(int start, const char* path, failure_step step, const char* name, unique_fd& opened)
{
    char rest[PATH_MAX];  // what is left to walk
    std::size_t length = std::strlen(path);
    if (length >= sizeof rest)
        return system_failure(step, name, ENAMETOOLONG);
    std::memcpy(rest, path, length + 1);
    unique_fd at(openat(start, rest[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid())
        return system_failure(step, name, errno);
    const char* next = rest;
    char component[NAME_MAX + 1];
    bool found = false;
    for (int links = 0;;) {
        if (int error = next_component(next, component, found))
            return system_failure(step, name, error);
        if (!found)
            break;
        unique_fd entry(openat(at.get(), component, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status;
        if (!entry.valid() || fstat(entry.get(), &status) != 0)
            return system_failure(step, name, errno);
        if (S_ISDIR(status.st_mode)) {
            at = std::move(entry);
            continue;
        }
        if (!S_ISLNK(status.st_mode))
            return system_failure(step, name, ENOTDIR);
        if (is_foreign(status))
            return own_failure(step, name, failure_cause::foreign_link);
        if (++links > most_links)
            return system_failure(step, name, ELOOP);
        if (int error = splice_link_target(entry, rest, next))
            return system_failure(step, name, error);
        // An absolute target is walked from the root, a relative one from the link's directory.
        if (rest[0] == '/')
            at.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!at.valid())
            return system_failure(step, name, errno);
    }
    opened = std::move(at);
    return {};
}

// Moves `directory` (none: `start`) to the directory of the last name of
// `path`, walked from it, and points `last` at that name: a link's target
// counts from the link's own directory.
failure enter_directory_of(int start, char* path, const char* name, unique_fd& directory, const char*& last)
{
    last = path;
    if (char* slash = std::strrchr(path, '/')) {
        char after = slash[1];
        slash[1] = '\0';
        unique_fd parent;
        failure f = walk_to_directory(directory.valid() ? directory.get() : start, path, failure_step::open, name,
                                      parent);
        slash[1] = after;
        if (f)
            return f;
        directory = std::move(parent);
        last = slash + 1;
    }
    if (*last == '\0')
        last = ".";
    return {};
}

// Opens `name` in `start` (a descriptor, or AT_FDCWD) for reading, without
// waiting on a FIFO, following a link at the end of the name (or of a link's
// target) only when root or the running user owns it.  Each link is judged on
// a descriptor of its own and its target read through that descriptor: the
// name is never looked up again to decide.  `holder` is the directory in
// which the file opened stands, none when that is `start`.  Failures name
// `shown`.
failure open_following_own_links(int start, const char* name, const char* shown, unique_fd& opened,
                                 unique_fd& holder)
{
    char path[PATH_MAX];
    if (std::strlen(name) >= sizeof path)
        return system_failure(failure_step::open, shown, ENAMETOOLONG);
    std::memcpy(path, name, std::strlen(name) + 1);
    unique_fd directory;  // where the last name of `path` stands; none: `start`
    for (int links = 0; links <= most_links; ++links) {
        const char* last = nullptr;
        if (failure f = enter_directory_of(start, path, shown, directory, last))
            return f;
        int at = directory.valid() ? directory.get() : start;
        unique_fd file(openat(at, last, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
        if (file.valid()) {
            opened = std::move(file);
            holder = std::move(directory);
            return {};
        }
        if (errno != ELOOP)
            return system_failure(failure_step::open, shown, errno);
        unique_fd link(openat(at, last, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status;
        if (!link.valid() || fstat(link.get(), &status) != 0)
            return system_failure(failure_step::open, shown, errno);
        if (!S_ISLNK(status.st_mode))
            continue;  // no longer a link: looked at anew
        if (is_foreign(status))
            return own_failure(failure_step::open, shown, failure_cause::foreign_link);
        ssize_t length = readlinkat(link.get(), "", path, sizeof path);
        if (length < 0)
            return system_failure(failure_step::open, shown, errno);
        if (static_cast<std::size_t>(length) == sizeof path)
            return system_failure(failure_step::open, shown, ENAMETOOLONG);
        path[length] = '\0';
    }
    return system_failure(failure_step::open, shown, ELOOP);
}

// The descriptor through which names in `dir` are resolved.
int descriptor_of(const directory& dir)
{
    return dir.fd.valid() ? dir.fd.get() : AT_FDCWD;
}

// For a root run, fails with foreign_file unless everyone besides root who
// may write `holder`, the directory in which the file open as `file`
// (`status` its own) stands, may read that file too: else one of them may
// have linked it there, or kept it there when its other names went, to have
// its bytes shown in the reports.  A run of an ordinary user reads only what
// that user may read anyway: there a file of several names must belong to
// the directory's owner (foreign_hard_link), else another user may have
// linked a file there that the runner may read and its writer may not.
failure check_writers_may_read(int file, const struct stat& status, int holder, const char* shown)
{
    struct stat holder_status;
    if (fstatat(holder, ".", &holder_status, 0) != 0)
        return system_failure(failure_step::open, shown, errno);
    uid_t self = geteuid();
    if (self != 0) {
        if (status.st_nlink > 1 && status.st_uid != holder_status.st_uid)
            return own_failure(failure_step::open, shown, failure_cause::foreign_hard_link);
        return {};
    }
    directory_writers writers;
    if (int error = read_directory_writers(holder, holder_status, writers))
        return system_failure(failure_step::open, shown, error);
    if (!has_other_writers(writers, self))
        return {};
    file_access access;
    if (int error = read_file_access(file, status, access))
        return system_failure(failure_step::open, shown, error);
    if (!writers_may_read(access, writers, self))
        return own_failure(failure_step::open, shown, failure_cause::foreign_file);
    return {};
}

// A listing of `dir`; the errno when it cannot be had.
int open_listing(const directory& dir, unique_dir& listing)
{
    unique_fd readable(openat(descriptor_of(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.valid())
        return errno;
    return list_directory(readable, listing);
}

// Finds in `listing`, the directory `listed`, the smallest name that differs
// from `base` only in letter case and may be the file; `found` stays empty
// when there is none.
failure find_other_case(DIR* listing, const char* listed, const char* base, char (&found)[NAME_MAX + 1])
{
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            // A listing cut short by an error is no listing: the choice must not hang on it.
            if (errno != 0)
                return system_failure(failure_step::list, listed, errno);
            return {};
        }
        // The smallest match, so that the choice does not hang on the order of the directory.
        if (strcasecmp(entry->d_name, base) != 0 || (found[0] != '\0' && std::strcmp(found, entry->d_name) <= 0))
            continue;
        bool candidate = false;
        if (int error = may_be_the_file(dirfd(listing), entry->d_name, candidate))
            return system_failure(failure_step::list, listed, error);
        // The name was looked up, so it is shorter than NAME_MAX; a name of
        // another case has its length.
        if (candidate)
            std::memcpy(found, entry->d_name, std::strlen(base) + 1);
    }
}

}  // namespace

failure open_regular_file_in(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size)
{
    const failure_path path = path_in(dir.path, name);
    const char* shown = path.text;
    unique_fd opened;
    unique_fd holder;
    if (failure f = open_following_own_links(descriptor_of(dir), name, shown, opened, holder))
        return f;
    struct stat status;
    if (fstat(opened.get(), &status) != 0)
        return system_failure(failure_step::open, shown, errno);
    if (!S_ISREG(status.st_mode)) {
        failure f = own_failure(failure_step::open, shown, failure_cause::not_regular_file);
        f.type = type_of(status.st_mode);
        return f;  // opened only to be refused: nothing was read
    }
    if (failure f = check_writers_may_read(opened.get(), status, holder.valid() ? holder.get() : descriptor_of(dir),
                                           shown))
        return f;
    int flags = fcntl(opened.get(), F_GETFL);
    if (flags < 0 || fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return system_failure(failure_step::open, shown, errno);
    size = static_cast<std::uint64_t>(status.st_size);
    fd = std::move(opened);
    return {};
}

failure open_ignoring_case(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size)
{
    failure exact = open_regular_file_in(dir, name, fd, size);
    if (!is_missing(exact))
        return exact;

    const char* listed = dir.path && dir.path[0] != '\0' ? dir.path : ".";
    unique_dir listing;
    if (int error = open_listing(dir, listing)) {
        // Only a directory that is not there, or may be searched but not
        // listed, holds no other name; a shortage of memory or descriptors
        // says nothing about the log.
        if (is_missing_error(error) || error == EACCES)
            return exact;
        return system_failure(failure_step::list, listed, error);
    }
    char found[NAME_MAX + 1] = "";
    failure cut_short = find_other_case(listing.get(), listed, name, found);
    listing.reset();  // closed before the name found is opened
    if (cut_short)
        return cut_short;
    if (found[0] == '\0')
        return exact;
    return open_regular_file_in(dir, found, fd, size);
}

failure open_log_directory(const char* path, directory& dir)
{
    dir.path = path;
    return walk_to_directory(AT_FDCWD, path, failure_step::find_directory, path, dir.fd);
}

failure open_directory(const char* path, directory& dir)
{
    dir.path = path;
    unique_fd walked;
    if (failure f = walk_to_directory(AT_FDCWD, path, failure_step::open_directory, path, walked))
        return f;
    // Synced after the renames, which a descriptor only for searching cannot be.
    dir.fd.reset(openat(walked.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.fd.valid())
        return system_failure(failure_step::open_directory, path, errno);
    return {};
}
