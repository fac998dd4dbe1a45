// A preloaded library that makes a program run short or be raced: memory that
// runs out, a directory that cannot be listed, a symbolic link swapped just
// after it was looked at, a call log cut short while it is read, a clock
// that cannot be read.
//
// Implementation details: each function below passes its call on to the next
// definition (libfaketime's, a sanitizer runtime's or the C library's, found
// with dlsym(RTLD_NEXT), which allocates nothing).  Allocations are counted
// only from the moment main starts, so that what the loader and the C++
// runtime set up for themselves stays whole.  The environment says what to do:
//
//   SHORTAGE_MALLOC_FAIL_FROM  allocations fail (ENOMEM) from this one on, from 1
//   SHORTAGE_OPENDIR_ERRNO     opendir and fdopendir fail with this errno, a number
//   SHORTAGE_SWAP_FROM, SHORTAGE_SWAP_TO
//                              right after the first stat of any kind that finds
//                              a symbolic link, FROM is renamed over TO, once
//   SHORTAGE_CUT_FILE, SHORTAGE_CUT_OPENS
//                              the first read of CUT_FILE waits until the process
//                              has it open CUT_OPENS times, then cuts it to 0 bytes
//   SHORTAGE_CUT_SIZE          or sets its size to this many bytes instead, a
//                              hole beyond its end where that grows it
//   SHORTAGE_CLOCK_ERRNO       localtime_r fails with this errno, a number, as
//                              for a time beyond what a calendar date can hold
//   SHORTAGE_RANDOM            getrandom answers with these bytes, 16 hexadecimal
//                              digits an answer, answers separated by commas, the
//                              last one again once all are given: a source of
//                              random bytes that is not random
//   SHORTAGE_RANDOM_ERRNO      getrandom fails with this errno, a number, as on
//                              a kernel that has none
//   SHORTAGE_REPORT            a file that gets, when the program exits, the line
//                              "allocations N" and a line "swapped" or "cut" for
//                              what was done
#undef _FORTIFY_SOURCE
// Both the plain and the 64-bit names are defined, each with its own types.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "preload.h"

namespace {

// Set once main starts.
std::atomic<bool> started{false};
std::atomic<unsigned long> allocations{0};
std::atomic<bool> swapped{false};
std::atomic<bool> cut{false};
std::atomic<unsigned long> random_answers{0};

// What the environment asks for; set before main, read-only afterwards.
unsigned long fail_from = 0;
int opendir_errno = 0;
int clock_errno = 0;
const char* random_bytes = nullptr;
int random_errno = 0;
const char* swap_from = nullptr;
const char* swap_to = nullptr;
const char* cut_file = nullptr;
int cut_opens = 0;
off_t cut_size = 0;
const char* report_name = nullptr;

pthread_mutex_t cut_mutex = PTHREAD_MUTEX_INITIALIZER;

// The next definition of each function defined here.
constexpr const char* function_names[] = {
    "__libc_start_main", "malloc", "calloc", "realloc", "memalign", "aligned_alloc", "posix_memalign", "opendir", "fdopendir", "stat", "stat64", "lstat", "lstat64", "fstat", "fstat64",
    "fstatat", "fstatat64", "statx", "read", "__read_chk", "localtime_r", "getrandom",
};
constexpr std::size_t function_count = sizeof function_names / sizeof function_names[0];
std::atomic<void*> next_definitions[function_count];

consteval std::size_t id(std::string_view name)
{
    for (std::size_t i = 0; i < function_count; ++i)
        if (name == function_names[i])
            return i;
    throw "not a function of the table";
}

// Found on the first call, and for all of them before main: dlsym must not
// meet the shortage that it is to bring about.
template <typename F>
F next(std::size_t f)
{
    return next_definition<F>(next_definitions[f], function_names[f]);
}

void find_next_definitions()
{
    for (std::size_t i = 0; i < function_count; ++i)
        if (!next_definitions[i].load())
            next_definitions[i].store(dlsym(RTLD_NEXT, function_names[i]));
}

// Counts an allocation; true when it is to fail.
bool allocation_fails()
{
    if (!started.load(std::memory_order_acquire))
        return false;
    unsigned long n = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    if (fail_from == 0 || n < fail_from)
        return false;
    errno = ENOMEM;
    return true;
}

// After a stat that found `mode` (0 for none): the swap, once, if it found a link.
void after_stat(mode_t mode)
{
    if (S_ISLNK(mode) && swap_from && started.load() && !swapped.exchange(true)) {
        int saved = errno;
        (void)rename(swap_from, swap_to);
        errno = saved;
    }
}

// Which file a name or descriptor is.
struct identity {
    unsigned major, minor;
    unsigned long long inode;
    bool operator==(const identity&) const = default;
};

// Through the system call itself: a sanitizer's bookkeeping of descriptors
// must not take the scan below for a use of descriptors that other threads close.
bool identify(int directory, const char* name, int flags, identity& found)
{
    struct statx status;
    if (syscall(SYS_statx, directory, name, flags, STATX_INO, &status) != 0)
        return false;
    found = {status.stx_dev_major, status.stx_dev_minor, status.stx_ino};
    return true;
}

// Before a read of `fd`: if it is the file to cut, waits until the process
// has it open often enough, then cuts it, once.
void before_read(int fd)
{
    if (!cut_file || cut.load())
        return;
    identity target, read_now;
    if (!identify(AT_FDCWD, cut_file, 0, target) || !identify(fd, "", AT_EMPTY_PATH, read_now) || read_now != target)
        return;
    pthread_mutex_lock(&cut_mutex);
    // Ten seconds at most: a program that never opens it again fails its test.
    for (int wait = 0; !cut.load() && wait < 10000; ++wait) {
        int open_now = 0;
        for (int other = 0; other < 1024; ++other) {
            identity found;
            if (identify(other, "", AT_EMPTY_PATH, found) && found == target)
                ++open_now;
        }
        if (open_now >= cut_opens)
            break;
        timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
    if (!cut.load() && truncate(cut_file, cut_size) == 0)
        cut.store(true);
    pthread_mutex_unlock(&cut_mutex);
}

void read_environment()
{
    fail_from = environment_count("SHORTAGE_MALLOC_FAIL_FROM", fail_from);
    opendir_errno = static_cast<int>(environment_number("SHORTAGE_OPENDIR_ERRNO", opendir_errno));
    clock_errno = static_cast<int>(environment_number("SHORTAGE_CLOCK_ERRNO", clock_errno));
    swap_from = getenv("SHORTAGE_SWAP_FROM");
    swap_to = getenv("SHORTAGE_SWAP_TO");
    if (!swap_to)
        swap_from = nullptr;
    cut_file = getenv("SHORTAGE_CUT_FILE");
    cut_opens = static_cast<int>(environment_number("SHORTAGE_CUT_OPENS", cut_opens));
    cut_size = static_cast<off_t>(environment_number("SHORTAGE_CUT_SIZE", cut_size));
    report_name = getenv("SHORTAGE_REPORT");
    random_bytes = getenv("SHORTAGE_RANDOM");
    random_errno = static_cast<int>(environment_number("SHORTAGE_RANDOM_ERRNO", random_errno));
}

// The value of the hexadecimal digit `c`.
unsigned char hex_value(char c)
{
    return static_cast<unsigned char>(c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0');
}

// Written with raw system calls and a buffer on the stack: memory may be gone.
__attribute__((destructor)) void write_report()
{
    started.store(false);
    if (!report_name)
        return;
    char text[128];
    int length = snprintf(text, sizeof text, "allocations %lu\n%s%s", allocations.load(),
                          swapped.load() ? "swapped\n" : "", cut.load() ? "cut\n" : "");
    long fd = syscall(SYS_openat, AT_FDCWD, report_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || length < 0)
        return;
    (void)syscall(SYS_write, fd, text, static_cast<size_t>(length));
    (void)syscall(SYS_close, fd);
}

using main_function = int (*)(int, char**, char**);
main_function program_main;

int started_main(int argc, char** argv, char** envp)
{
    read_environment();
    find_next_definitions();
    started.store(true, std::memory_order_release);
    return program_main(argc, argv, envp);
}

}  // namespace

extern "C" {

// The program's main is started through here, so that counting begins with it.
int __libc_start_main(main_function main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end)
{
    using start_function = int (*)(main_function, int, char**, void (*)(), void (*)(), void (*)(), void*);
    program_main = main;
    auto start = next<start_function>(id("__libc_start_main"));
    return start(started_main, argc, argv, init, fini, rtld_fini, stack_end);
}

// Memory

void* malloc(size_t size)
{
    return allocation_fails() ? nullptr : next<void* (*)(size_t)>(id("malloc"))(size);
}

void* calloc(size_t count, size_t size)
{
    return allocation_fails() ? nullptr : next<void* (*)(size_t, size_t)>(id("calloc"))(count, size);
}

void* realloc(void* old, size_t size)
{
    return allocation_fails() ? nullptr : next<void* (*)(void*, size_t)>(id("realloc"))(old, size);
}

void* memalign(size_t alignment, size_t size)
{
    return allocation_fails() ? nullptr : next<void* (*)(size_t, size_t)>(id("memalign"))(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return allocation_fails() ? nullptr : next<void* (*)(size_t, size_t)>(id("aligned_alloc"))(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    if (allocation_fails())
        return ENOMEM;
    return next<int (*)(void**, size_t, size_t)>(id("posix_memalign"))(result, alignment, size);
}

// Directories

DIR* opendir(const char* name)
{
    if (opendir_errno != 0 && started.load()) {
        errno = opendir_errno;
        return nullptr;
    }
    return next<DIR* (*)(const char*)>(id("opendir"))(name);
}

DIR* fdopendir(int fd)
{
    if (opendir_errno != 0 && started.load()) {
        errno = opendir_errno;
        return nullptr;
    }
    return next<DIR* (*)(int)>(id("fdopendir"))(fd);
}

// Looking at files

int stat(const char* name, struct stat* status)
{
    int result = next<int (*)(const char*, struct stat*)>(id("stat"))(name, status);
    after_stat(result == 0 ? status->st_mode : 0);
    return result;
}

int stat64(const char* name, struct stat64* status)
{
    int result = next<int (*)(const char*, struct stat64*)>(id("stat64"))(name, status);
    after_stat(result == 0 ? status->st_mode : 0);
    return result;
}

int lstat(const char* name, struct stat* status)
{
    int result = next<int (*)(const char*, struct stat*)>(id("lstat"))(name, status);
    after_stat(result == 0 ? status->st_mode : 0);
    return result;
}

int lstat64(const char* name, struct stat64* status)
{
    int result = next<int (*)(const char*, struct stat64*)>(id("lstat64"))(name, status);
    after_stat(result == 0 ? status->st_mode : 0);
    return result;
}

int fstat(int fd, struct stat* status)
{
    int result = next<int (*)(int, struct stat*)>(id("fstat"))(fd, status);
    after_stat(result == 0 ? status->st_mode : 0);
    return result;
}

int fstat64(int fd, struct stat64* status)
{
    int result = next<int (*)(int, struct stat64*)>(id("fstat64"))(fd, status);
    after_stat(result == 0 ? status->st_mode : 0);
    return result;
}

int fstatat(int directory, const char* name, struct stat* status, int flags)
{
    int result = next<int (*)(int, const char*, struct stat*, int)>(id("fstatat"))(directory, name, status, flags);
    after_stat(result == 0 ? status->st_mode : 0);
    return result;
}

int fstatat64(int directory, const char* name, struct stat64* status, int flags)
{
    int result = next<int (*)(int, const char*, struct stat64*, int)>(id("fstatat64"))(directory, name, status, flags);
    after_stat(result == 0 ? status->st_mode : 0);
    return result;
}

int statx(int directory, const char* name, int flags, unsigned int mask, struct statx* status)
{
    int result = next<int (*)(int, const char*, int, unsigned int, struct statx*)>(id("statx"))(directory, name, flags,
                                                                                          mask, status);
    after_stat(result == 0 ? status->stx_mode : 0);
    return result;
}

// Reading

ssize_t read(int fd, void* buffer, size_t size)
{
    before_read(fd);
    return next<ssize_t (*)(int, void*, size_t)>(id("read"))(fd, buffer, size);
}

ssize_t __read_chk(int fd, void* buffer, size_t size, size_t buffer_size)
{
    before_read(fd);
    return next<ssize_t (*)(int, void*, size_t, size_t)>(id("__read_chk"))(fd, buffer, size, buffer_size);
}

// The clock

struct tm* localtime_r(const time_t* now, struct tm* local)
{
    if (clock_errno != 0 && started.load()) {
        errno = clock_errno;
        return nullptr;
    }
    return next<struct tm* (*)(const time_t*, struct tm*)>(id("localtime_r"))(now, local);
}

// Random bytes

ssize_t getrandom(void* buffer, size_t length, unsigned int flags)
{
    if (random_errno != 0 && started.load()) {
        errno = random_errno;
        return -1;
    }
    if (!random_bytes || random_bytes[0] == '\0' || !started.load())
        return next<ssize_t (*)(void*, size_t, unsigned int)>(id("getrandom"))(buffer, length, flags);
    std::size_t answers = (std::strlen(random_bytes) + 1) / 17;
    std::size_t n = random_answers.fetch_add(1);
    const char* answer = random_bytes + 17 * (n < answers ? n : answers - 1);
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = i < 8 ? static_cast<unsigned char>(hex_value(answer[2 * i]) << 4 | hex_value(answer[2 * i + 1])) : 0;
    return static_cast<ssize_t>(length);
}

}  // extern "C"
