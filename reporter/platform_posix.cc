// The platform layer on POSIX systems.
//
// Report directories are often writable by the mailbox software's own account
// while tabrik runs as root, so no name in them is trusted: a temporary name is
// removed and created anew, exclusively and without following a symlink, and
// files that are read must be regular files, opened without blocking so that a
// FIFO cannot hang the nightly job.
//
// The same account writes the call logs, so a symlink there could show root's
// secrets in every report.  A file to read is opened without following a link
// at the end of its name; a link found there is opened itself (O_PATH), its
// owner taken from that descriptor, and its target read from it too, so that a
// link put in its place meanwhile is never followed: only the links of root
// and of the running user are followed, each one of a chain judged alike.
// The directories on the way are judged by the same rule: the log and the
// report directory, and the directory part of a link's target, are walked
// one component at a time, each opened relative to the last without
// following a link by name (walk_to_directory).  A file read that has other
// names too must belong to the owner of its directory: else someone who could
// not write it has linked it there.
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>
#include <utility>

namespace {

file_type type_of(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return file_type::directory;
    case S_IFIFO:
        return file_type::fifo;
    case S_IFSOCK:
        return file_type::socket;
    case S_IFCHR:
        return file_type::character_device;
    case S_IFBLK:
        return file_type::block_device;
    case S_IFLNK:
        return file_type::symbolic_link;
    default:
        return file_type::unknown;
    }
}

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
        return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(status.st_mode)) {
        candidate = S_ISREG(status.st_mode);
        return 0;
    }
    if (is_foreign(status)) {
        candidate = true;
        return 0;
    }
    if (fstatat(directory, name, &status, 0) != 0)
        return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? 0 : errno;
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

// open_regular_file_in for a name that failures show as `shown`.
failure open_regular(const directory& dir, const char* name, const char* shown, unique_fd& fd, std::uint64_t& size)
{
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
    // A file of several names that is not the directory's owner's may be
    // another user's file, linked there by someone who could not read it.
    if (status.st_nlink > 1) {
        struct stat holder_status;
        if (fstatat(holder.valid() ? holder.get() : descriptor_of(dir), ".", &holder_status, 0) != 0)
            return system_failure(failure_step::open, shown, errno);
        if (status.st_uid != holder_status.st_uid)
            return own_failure(failure_step::open, shown, failure_cause::foreign_hard_link);
    }
    int flags = fcntl(opened.get(), F_GETFL);
    if (flags < 0 || fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return system_failure(failure_step::open, shown, errno);
    size = static_cast<std::uint64_t>(status.st_size);
    fd = std::move(opened);
    return {};
}

// The path of `name` in `dir`, as failures show it; cut where it does not fit.
void shown_path(const directory& dir, const char* name, char (&shown)[failure_file_size])
{
    (void)std::snprintf(shown, sizeof shown, "%s%s", dir.path ? dir.path : "", name);
}

// A descriptor of `dir` that may be listed; the errno when it cannot be had.
int open_listing(const directory& dir, DIR*& listing)
{
    unique_fd readable(openat(descriptor_of(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.valid())
        return errno;
    listing = fdopendir(readable.get());
    if (!listing)
        return errno;
    (void)readable.release();  // the listing's now
    return 0;
}

}  // namespace

int close_descriptor(file_descriptor fd)
{
    return close(fd) == 0 ? 0 : errno;
}

failure open_regular_file(const char* name, unique_fd& fd, std::uint64_t& size)
{
    directory current;
    current.path = "";
    return open_regular(current, name, name, fd, size);
}

failure open_regular_file_in(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size)
{
    char shown[failure_file_size];
    shown_path(dir, name, shown);
    return open_regular(dir, name, shown, fd, size);
}

namespace {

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

// open_ignoring_case for a `name` with a directory part: looked for in that
// directory, walked to from `dir`.
failure open_ignoring_case_below(const directory& dir, const char* name, const char* slash, unique_fd& fd,
                                 std::uint64_t& size)
{
    char shown[failure_file_size];
    shown_path(dir, name, shown);
    std::size_t before = std::strlen(dir.path ? dir.path : "");
    if (before + std::strlen(name) >= sizeof shown)
        return system_failure(failure_step::open, shown, ENAMETOOLONG);
    char path[failure_file_size];
    std::memcpy(path, shown, sizeof path);
    path[before + static_cast<std::size_t>(slash + 1 - name)] = '\0';
    directory sub;
    sub.path = path;
    failure f = walk_to_directory(descriptor_of(dir), path + before, failure_step::open, shown, sub.fd);
    return f ? f : open_ignoring_case(sub, slash + 1, fd, size);
}

}  // namespace

failure open_ignoring_case(const directory& dir, const char* name, unique_fd& fd, std::uint64_t& size)
{
    if (const char* slash = std::strrchr(name, '/'))
        return open_ignoring_case_below(dir, name, slash, fd, size);
    failure exact = open_regular_file_in(dir, name, fd, size);
    if (!is_missing(exact))
        return exact;

    const char* listed = dir.path && dir.path[0] != '\0' ? dir.path : ".";
    DIR* listing = nullptr;
    if (int error = open_listing(dir, listing)) {
        // Only a directory that is not there, or may be searched but not
        // listed, holds no other name; a shortage of memory or descriptors
        // says nothing about the log.
        if (error == ENOENT || error == ENOTDIR || error == EACCES)
            return exact;
        return system_failure(failure_step::list, listed, error);
    }
    char found[NAME_MAX + 1] = "";
    failure cut_short = find_other_case(listing, listed, name, found);
    (void)closedir(listing);  // a listing only read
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

failure read_some(file_descriptor fd, const char* name, void* buffer, std::size_t size, std::size_t& got)
{
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return system_failure(failure_step::read, name, errno);
    got = static_cast<std::size_t>(n);
    return {};
}

failure write_all(file_descriptor fd, const char* name, const char* bytes, std::size_t length)
{
    while (length != 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return system_failure(failure_step::write, name, errno);
        if (n == 0)
            return system_failure(failure_step::write, name, ENOSPC);  // no progress: a full device
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return {};
}

void start_write_back(file_descriptor fd, std::uint64_t offset, std::uint64_t length)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // Only the flag that starts write-back: the waiting ones would consume a
    // write-back error that the closing fsync must still see.
    (void)sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)length;
#endif
}

failure sync_file(file_descriptor fd, const char* name)
{
    if (fsync(fd) != 0)
        return system_failure(failure_step::sync, name, errno);
    return {};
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

namespace {

// Milliseconds on the monotonic clock.
long long monotonic_milliseconds()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits in a blocking flock, so that the waiter shows as one to the system
// (/proc/locks), but on a thread of its own: the run waits for its answer
// with a timeout of its own, and no timer or signal of the process is
// touched.  The thread has a descriptor of its own of the lock file and
// tells the errno of its flock through a pipe.  A wait that runs out leaves
// the thread blocked; it ends with the process, and should it get the lock
// before then, closing its descriptor gives it back.  0 once the flock has
// answered, `flock_error` its errno; else the errno of the wait, ETIMEDOUT
// at `deadline`.
int wait_for_lock(int fd, long long deadline, int& flock_error)
{
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0)
        return errno;
    unique_fd heard(answer[0]);
    unique_fd told(answer[1]);
    unique_fd waiter(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!waiter.valid())
        return errno;
    try {
        std::thread([lock = waiter.get(), tell = told.get()] {
            int error;
            do
                error = flock(lock, LOCK_EX) == 0 ? 0 : errno;
            while (error == EINTR);
            // The run may have stopped listening: then nobody reads this, and
            // SIGPIPE is ignored.
            (void)write(tell, &error, sizeof error);
            (void)close(tell);
            (void)close(lock);
        }).detach();
    } catch (const std::system_error& e) {
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    (void)waiter.release();  // the thread's now
    (void)told.release();
    for (;;) {
        long long left = deadline - monotonic_milliseconds();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd ready{heard.get(), POLLIN, 0};
        int n = poll(&ready, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (n < 0 && errno != EINTR)
            return errno;
        if (n <= 0)
            continue;
        int error = 0;
        ssize_t got;
        do
            got = read(heard.get(), &error, sizeof error);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return errno;
        if (got != static_cast<ssize_t>(sizeof error))
            return EIO;
        flock_error = error;
        return 0;
    }
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A failure of the lock file `name` in `dir` for a reason of the program's own.
failure lock_failure(const directory& dir, const char* name, failure_cause cause)
{
    failure f = system_failure_in(failure_step::lock, dir.path, name, 0);
    f.cause = cause;
    return f;
}

// Takes the lock on `fd`, the lock file `name` in `dir`, waiting until
// `deadline` while another holds it, and telling `waiting` once.  0 once
// flock has answered, `flock_error` its errno; else the errno of the wait.
int take_lock(int fd, long long deadline, bool& told, const directory& dir, const char* name,
              void (*waiting)(const char* path), int& flock_error)
{
    int error;
    do
        error = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    while (error == EINTR);
    if (error != EWOULDBLOCK) {
        flock_error = error;
        return 0;
    }
    if (!told && waiting) {
        char path[failure_file_size];
        (void)std::snprintf(path, sizeof path, "%s%s", dir.path, name);
        waiting(path);
    }
    told = true;
    return wait_for_lock(fd, deadline, flock_error);
}

// Refuses an existing lock file, `status` its own, that this rule for a new
// one (`mode`) did not make: one of other names too may be a report or
// anyone's file linked there, and one open to more than those who may write
// the directory may be held by a reader who opened it meanwhile, which no
// change of its mode now would undo.  Removed, it is made anew by the next run.
failure check_existing_lock_file(const directory& dir, const char* name, const struct stat& status, mode_t mode)
{
    if (status.st_nlink != 1)
        return lock_failure(dir, name, failure_cause::linked_lock_file);
    if ((status.st_mode & 07777 & ~mode) != 0)
        return lock_failure(dir, name, failure_cause::wide_lock_file);
    return {};
}

// Opens the lock file `name` in `dir`, creating it for exactly those who may
// write `dir`: the owner, the group when it may write there, others when
// anyone may.
failure open_lock_file(const directory& dir, const char* name, const struct stat& dir_status, unique_fd& lock)
{
    mode_t mode = S_IRUSR | S_IWUSR;
    if (dir_status.st_mode & S_IWGRP)
        mode |= S_IRGRP | S_IWGRP;
    if (dir_status.st_mode & S_IWOTH)
        mode |= S_IROTH | S_IWOTH;
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool created = true;
    unique_fd fd(openat(dir.fd.get(), name, flags | O_CREAT | O_EXCL, mode));
    if (!fd.valid() && errno == EEXIST) {
        created = false;
        fd.reset(openat(dir.fd.get(), name, flags));
    }
    if (!fd.valid()) {
        if (errno != ELOOP)
            return system_failure_in(failure_step::lock, dir.path, name, errno);
        failure f = lock_failure(dir, name, failure_cause::not_regular_file);
        f.type = file_type::symbolic_link;
        return f;
    }
    struct stat status;
    if (fstat(fd.get(), &status) != 0)
        return system_failure_in(failure_step::lock, dir.path, name, errno);
    if (!S_ISREG(status.st_mode)) {
        failure f = lock_failure(dir, name, failure_cause::not_regular_file);
        f.type = type_of(status.st_mode);
        return f;
    }
    // One this run has just created is its own, whoever may write the directory.
    if (!created && status.st_uid != 0 && status.st_uid != dir_status.st_uid)
        return lock_failure(dir, name, failure_cause::foreign_owner);
    if (!created)
        if (failure f = check_existing_lock_file(dir, name, status, mode))
            return f;
    if (created) {
        // The umask must not take the group's or others' right away, nor add one.
        if (fchmod(fd.get(), mode) != 0)
            return system_failure_in(failure_step::lock, dir.path, name, errno);
        // Root creates it for the directory's owner, whose own runs must open it.
        if (geteuid() == 0 && fchown(fd.get(), dir_status.st_uid, dir_status.st_gid) != 0)
            return system_failure_in(failure_step::lock, dir.path, name, errno);
    }
    int nonblocking = fcntl(fd.get(), F_GETFL);
    if (nonblocking < 0 || fcntl(fd.get(), F_SETFL, nonblocking & ~O_NONBLOCK) != 0)
        return system_failure_in(failure_step::lock, dir.path, name, errno);
    lock = std::move(fd);
    return {};
}

}  // namespace

failure lock_file_in(const directory& dir, const char* name, unsigned wait_seconds, void (*waiting)(const char* path),
                     unique_fd& lock)
{
    struct stat dir_status;
    if (fstat(dir.fd.get(), &dir_status) != 0)
        return system_failure(failure_step::lock, dir.path, errno);
    long long deadline = monotonic_milliseconds() + 1000LL * wait_seconds;
    bool told = false;
    for (;;) {
        // Even a lock file replaced again and again cannot keep a run going.
        if (monotonic_milliseconds() >= deadline)
            return lock_failure(dir, name, failure_cause::lock_timed_out);
        unique_fd fd;
        if (failure f = open_lock_file(dir, name, dir_status, fd))
            return f;
        int flock_error = 0;
        int error = take_lock(fd.get(), deadline, told, dir, name, waiting, flock_error);
        if (error == ETIMEDOUT)
            return lock_failure(dir, name, failure_cause::lock_timed_out);
        if (error != 0)
            return system_failure_in(failure_step::lock, dir.path, name, error);
        // A file system without locks (some network ones) leaves the run
        // unguarded, not undone; only flock itself can say so.
        if (flock_error == ENOLCK || flock_error == EOPNOTSUPP || flock_error == ENOTSUP || flock_error == EINVAL) {
            lock = std::move(fd);
            return {};
        }
        if (flock_error != 0)
            return system_failure_in(failure_step::lock, dir.path, name, flock_error);
        // Whoever may write the directory may have put another file at the
        // name meanwhile: the lock counts only on the file that bears it.
        failure same = check_same_file_in(dir, name, fd.get());
        if (!same) {
            lock = std::move(fd);
            return {};
        }
        // Replaced or removed meanwhile: the next turn locks what stands there now.
        if (same.cause != failure_cause::report_replaced && same.error != ENOENT)
            return system_failure_in(failure_step::lock, dir.path, name, same.error);
    }
}

void unlock_file(file_descriptor lock)
{
    // Only on the way out: a lock that stays is given back by the exit a moment later.
    (void)flock(lock, LOCK_UN);
}

failure create_new_file_in(const directory& dir, const char* name, unique_fd& fd)
{
    // What stands there may be a leftover, or a symlink or FIFO planted by
    // someone else; if it cannot go, the exclusive creation fails.
    (void)unlinkat(dir.fd.get(), name, 0);
    fd.reset(openat(dir.fd.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.valid())
        return system_failure_in(failure_step::create, dir.path, name, errno);
    return {};
}

int remove_file_in(const directory& dir, const char* name)
{
    return unlinkat(dir.fd.get(), name, 0) == 0 ? 0 : errno;
}

failure replace_file_in(const directory& dir, const char* from, const char* to)
{
    if (renameat(dir.fd.get(), from, dir.fd.get(), to) != 0)
        return system_failure_in(failure_step::rename, dir.path, from, errno);
    return {};
}

failure duplicate_file(file_descriptor fd, const char* name, unique_fd& copy)
{
    copy.reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid())
        return system_failure(failure_step::close, name, errno);
    return {};
}

failure check_same_file_in(const directory& dir, const char* name, file_descriptor fd)
{
    struct stat written;
    struct stat named;
    if (fstat(fd, &written) != 0)
        return system_failure_in(failure_step::rename, dir.path, name, errno);
    if (fstatat(dir.fd.get(), name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return system_failure_in(failure_step::rename, dir.path, name, errno);
    if (!same_file(written, named)) {
        failure f = system_failure_in(failure_step::rename, dir.path, name, 0);
        f.cause = failure_cause::report_replaced;
        return f;
    }
    return {};
}

failure sync_directory(const directory& dir)
{
    if (fsync(dir.fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP)
        return system_failure(failure_step::sync_directory, dir.path, errno);
    return {};
}

void ignore_file_size_signal()
{
    (void)signal(SIGXFSZ, SIG_IGN);
}

void catch_termination(void (*clean_up)(int signal_number), int status)
{
    // The signals are taken by a thread of their own, not by a handler, so
    // that the clean-up may wait for a lock that keeps other threads from
    // creating files meanwhile.  Threads started later inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        // A caller that ignores a signal (nohup) means it: it stays ignored.
        struct sigaction current;
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaddset(&signals, signal_number);
    }
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) == 0) {
        try {
            std::thread([signals, clean_up, status] {
                int taken;
                while (sigwait(&signals, &taken) != 0)
                    ;
                clean_up(taken);
                _exit(status);
            }).detach();
        } catch (const std::system_error&) {
            // Without the thread the signals keep their default action: the
            // run ends at once, its temporary files left for the next run.
            (void)pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        }
    }
    // A closed standard output must not kill the run before it reports its status.
    (void)signal(SIGPIPE, SIG_IGN);
}

void sleep_for_ever()
{
    // The signals that end a run are blocked here and taken by the signal
    // thread alone, so no handler ever returns into this pause.
    for (;;)
        (void)pause();
}

void signal_name(int signal_number, char (&name)[32])
{
    switch (signal_number) {
    case SIGTERM:
        (void)std::snprintf(name, sizeof name, "SIGTERM");
        return;
    case SIGINT:
        (void)std::snprintf(name, sizeof name, "SIGINT");
        return;
    case SIGHUP:
        (void)std::snprintf(name, sizeof name, "SIGHUP");
        return;
    default:
        (void)std::snprintf(name, sizeof name, "signal %d", signal_number);
    }
}

failure read_local_date(std::int32_t& day, std::int32_t& month, std::int32_t& years_since_1900)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
    unsetenv("TZ");
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
        return system_failure(failure_step::read_clock, nullptr, errno);
    day = local.tm_mday;
    month = local.tm_mon + 1;
    years_since_1900 = local.tm_year;
    return {};
}
