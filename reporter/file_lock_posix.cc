// The lock file on POSIX systems.
//
// Implementation details: the lock is a flock on a file of its own in the
// report directory, made for exactly those who may write the directory: its
// owner, and the group, users and groups that its mode or its ACL lets write
// (file_access_posix.h).  It is created for its creator alone and only then
// given its mode or ACL, so that what a default ACL of the directory would
// give a new file never lets a reader open it meanwhile.  The wait for
// another run's lock is a blocking flock, so that the waiter shows as one to
// the system (/proc/locks), but on a thread of its own, which tells its answer
// through a pipe: the run waits for that answer with a deadline of its own,
// and no timer or signal of the process is touched.  The thread owns a
// descriptor of its own of the lock file and the end of the pipe it tells
// through, and closes both when it ends.  A wait that runs out leaves the
// thread blocked; it ends with the process, and should it get the lock before
// then, closing its descriptor gives it back.  Whoever may write the directory
// may put another file at the name meanwhile, so a lock counts only once the
// name still names the file locked; else the next turn locks what stands there
// now, until the deadline.
#include "file_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "error_policy.h"
#include "file_access_posix.h"
#include "file_type_posix.h"
#include "monotonic_clock_posix.h"

namespace {

// Reads from `heard` the errno that the waiting thread tells, into
// `flock_error`; 0, or the errno of the read (EIO when cut short).
int read_answer(int heard, int& flock_error)
{
    int error = 0;
    ssize_t got;
    do
        got = read(heard, &error, sizeof error);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno;
    if (got != static_cast<ssize_t>(sizeof error))
        return EIO;
    flock_error = error;
    return 0;
}

// Waits for the lock on `fd` in a blocking flock on a thread of its own, as
// told above.  0 once the flock has answered, `flock_error` its errno; else
// the errno of the wait, ETIMEDOUT at `deadline`.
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
        // From here the thread's function owns both descriptors: they close
        // when the thread ends, or, when no thread starts, as the function is
        // destroyed on the way out.
        std::thread([lock = std::move(waiter), tell = std::move(told)] {
            int error;
            do
                error = flock(lock.get(), LOCK_EX) == 0 ? 0 : errno;
            while (error == EINTR);
            // The run may have stopped listening: then nobody reads this, the
            // write fails with EPIPE (SIGPIPE is ignored), and that is all.
            ssize_t heard_or_not = write(tell.get(), &error, sizeof error);
            (void)heard_or_not;
        }).detach();
    } catch (const std::system_error& e) {
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    } catch (const std::bad_alloc&) {
        // No memory for the thread's state: a failure of the lock like any other, not the end of the process.
        return ENOMEM;
    }
    for (;;) {
        long long left = deadline - monotonic_milliseconds();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd ready{heard.get(), POLLIN, 0};
        int n = poll(&ready, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0)
            return read_answer(heard.get(), flock_error);
    }
}

// Whether the lock that `fd`, the lock file `name` in `dir`, waited for in
// vain is a shared one: a run takes only exclusive ones, so a reader (or
// another program) held it, not a run.  A shared lock of a descriptor of its
// own is granted beside shared ones only, whoever waits.
bool is_held_shared(const directory& dir, const char* name, int fd)
{
    unique_fd probe(openat(dir.fd.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat probed;
    struct stat locked;
    if (!probe.valid() || fstat(probe.get(), &probed) != 0 || fstat(fd, &locked) != 0 ||
        probed.st_dev != locked.st_dev || probed.st_ino != locked.st_ino)
        return false;  // another file by now: the wait is told as it was
    int error;
    do
        error = flock(probe.get(), LOCK_SH | LOCK_NB) == 0 ? 0 : errno;
    while (error == EINTR);
    return error == 0;  // closing the probe gives its lock back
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
    if (!told && waiting)
        waiting(path_in(dir.path, name).text);
    told = true;
    return wait_for_lock(fd, deadline, flock_error);
}

// Refuses an existing lock file, open as `fd`, `status` its own, that the
// rule for a new one (give_to_writers) did not make: one of other names too
// may be a report or anyone's file linked there, and one open to more than
// those who may write the directory, by its mode or by an entry of its ACL,
// may be held by a reader who opened it meanwhile, which no change of its
// rights now would undo.  Removed, it is made anew by the next run.
failure check_existing_lock_file(const directory& dir, const char* name, int fd, const struct stat& status,
                                 const directory_writers& writers)
{
    if (status.st_nlink != 1)
        return lock_failure(dir, name, failure_cause::linked_lock_file);
    if ((status.st_mode & 07777 & ~writers_mode(writers)) != 0)
        return lock_failure(dir, name, failure_cause::wide_lock_file);
    // An ACL entry may let in one who may not write the directory, whatever the mode shows.
    file_access access;
    if (int error = read_file_access(fd, status, access))
        return system_failure_in(failure_step::lock, dir.path, name, error);
    if (!only_writers_may_open(access, writers))
        return lock_failure(dir, name, failure_cause::wide_lock_file);
    return {};
}

// Gives the lock file just created, open as `fd`, to exactly those who may
// write the directory: an ACL that names its writers where the directory's
// does, else a mode, with no entry left of what it inherited.
int give_to_writers(int fd, const directory_writers& writers)
{
    unsigned char acl[access_acl_size];
    if (std::size_t length = writers_acl(writers, acl))
        return fsetxattr(fd, access_acl_attribute, acl, length, 0) == 0 ? 0 : errno;
    if (fremovexattr(fd, access_acl_attribute) != 0 && !is_acl_missing_error(errno))
        return errno;
    // The umask must not take the group's or others' right away, nor add one.
    return fchmod(fd, writers_mode(writers)) == 0 ? 0 : errno;
}

// Opens the lock file `name` in `dir`, creating it for exactly those who may
// write `dir` (`writers`): the owner, the group when it may write there, the
// users and groups that its ACL lets write, others when anyone may.
failure open_lock_file(const directory& dir, const char* name, const struct stat& dir_status,
                       const directory_writers& writers, unique_fd& lock)
{
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool created = true;
    // For the owner alone until it is given to the writers: a default ACL of
    // the directory gives a new file entries of its own, kept shut by this mode.
    unique_fd fd(openat(dir.fd.get(), name, flags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR));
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
        if (failure f = check_existing_lock_file(dir, name, fd.get(), status, writers))
            return f;
    if (created) {
        if (int error = give_to_writers(fd.get(), writers))
            return system_failure_in(failure_step::lock, dir.path, name, error);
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
    directory_writers writers;
    if (int error = read_directory_writers(dir.fd.get(), dir_status, writers))
        return system_failure(failure_step::lock, dir.path, error);
    long long deadline = monotonic_milliseconds() + 1000LL * wait_seconds;
    bool told = false;
    for (;;) {
        // Even a lock file replaced again and again cannot keep a run going.
        if (monotonic_milliseconds() >= deadline)
            return lock_failure(dir, name, failure_cause::lock_timed_out);
        unique_fd fd;
        if (failure f = open_lock_file(dir, name, dir_status, writers, fd))
            return f;
        int flock_error = 0;
        int error = take_lock(fd.get(), deadline, told, dir, name, waiting, flock_error);
        if (error == ETIMEDOUT)
            return lock_failure(dir, name,
                                is_held_shared(dir, name, fd.get()) ? failure_cause::lock_held_shared
                                                                    : failure_cause::lock_timed_out);
        if (error != 0)
            return system_failure_in(failure_step::lock, dir.path, name, error);
        // A file system without locks (some network ones) leaves the run
        // unguarded, not undone; only flock itself can say so.
        if (is_lock_unsupported_error(flock_error)) {
            lock = std::move(fd);
            return {};
        }
        if (flock_error != 0)
            return system_failure_in(failure_step::lock, dir.path, name, flock_error);
        // Whoever may write the directory may have put another file at the
        // name meanwhile: the lock counts only on the file that bears it.
        failure same = check_same_file_in(dir, name, fd.get(), failure_step::lock);
        if (!same) {
            lock = std::move(fd);
            return {};
        }
        // Replaced or removed meanwhile: the next turn locks what stands there now.
        if (same.cause != failure_cause::report_replaced && !is_missing_error(same.error))
            return same;
    }
}

void unlock_file(file_descriptor lock)
{
    // Only on the way out: a lock that stays is given back by the exit a moment later.
    (void)flock(lock, LOCK_UN);
}
