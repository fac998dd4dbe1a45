// A preloaded library that fails the Nth call of one I/O function of a program.
//
// Implementation details: every I/O function that the programs call, through
// stdio or directly, is defined here and passes its call on to the next
// definition (libfaketime's, the sanitizer runtime's or the C library's),
// found with dlsym(RTLD_NEXT).  Calls are counted only from the moment main
// starts, so that what the dynamic loader and the other preloaded libraries do
// while they set up is neither counted nor failed, and the count of a run is
// the same every time.  The environment says what to do:
//
//   IO_FAULT_FUNCTION  the function whose call is failed, as named here ("fwrite")
//   IO_FAULT_CALL      which of its calls fails, from 1; none when unset or 0
//   IO_FAULT_ERRNO     the errno of the failure, a number (EIO when unset)
//   IO_FAULT_REPORT    a file that gets, when the program exits, one line
//                      "function calls" for every function called, and a line
//                      "injected" when the chosen call was made and failed
//
// A failed call does nothing and reports the failure as the system would:
// -1 or a null pointer with errno, and a stdio stream marked as in error.  A
// close (close, fclose, closedir) still releases what it closes, as on Linux,
// where the descriptor is gone whatever close returns; a failed fflush or
// fclose drops the stream's buffered bytes, as a write that failed loses them.
// Counters are atomic, so a program with threads is counted right.
#undef _FORTIFY_SOURCE

// It defines both the plain and the 64-bit names of each function: neither may
// stand for the other, as the build's large-file setting would make them.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

// Every function this library stands in for, by the name it has in the C library.
constexpr const char* function_names[] = {
    // stdio
    "fopen", "fopen64", "fdopen", "fread", "getc", "fgetc", "fgets", "fwrite", "fputs", "fputc", "putc", "fflush",
    "fclose",
    // opening, reading, writing
    "open", "open64", "__open_2", "__open64_2", "openat", "openat64", "__openat_2", "__openat64_2", "creat",
    "creat64", "read", "__read_chk", "pread", "pread64", "write", "pwrite", "pwrite64", "writev",
    // syncing, closing, locking, truncating
    "fsync", "fdatasync", "sync_file_range", "close", "flock", "fcntl", "fcntl64", "ftruncate", "ftruncate64",
    // names: renaming, removing, temporary files, directories
    "rename", "renameat", "renameat2", "unlink", "unlinkat", "remove", "mkstemp", "mkstemp64", "mkostemp",
    "mkostemp64", "opendir", "fdopendir", "readdir", "readdir64", "closedir",
};
constexpr std::size_t function_count = sizeof function_names / sizeof function_names[0];

constexpr std::size_t id(std::string_view name)
{
    for (std::size_t i = 0; i < function_count; ++i)
        if (name == function_names[i])
            return i;
    throw "not a function of the table";
}

// Calls of each function since main started.
std::atomic<unsigned long> calls[function_count];
// The next definition of each function, found on its first call.
std::atomic<void*> next_definitions[function_count];
// Set once main starts; calls before it are the loader's and the other libraries'.
std::atomic<bool> counting{false};
// The chosen call was made and failed.
std::atomic<bool> injected{false};

// What the environment asks for; set before main, read-only afterwards.
std::size_t chosen_function = function_count;
unsigned long chosen_call = 0;
int chosen_errno = EIO;
const char* report_name = nullptr;

template <typename F>
F next(std::size_t f)
{
    void* definition = next_definitions[f].load(std::memory_order_acquire);
    if (!definition) {
        definition = dlsym(RTLD_NEXT, function_names[f]);
        next_definitions[f].store(definition, std::memory_order_release);
    }
    return reinterpret_cast<F>(definition);
}

// Counts a call of function `f`; true when it is the call to fail.
bool fails(std::size_t f)
{
    if (!counting.load(std::memory_order_acquire))
        return false;
    unsigned long n = calls[f].fetch_add(1, std::memory_order_relaxed) + 1;
    if (f != chosen_function || n != chosen_call)
        return false;
    injected.store(true);
    errno = chosen_errno;
    return true;
}

// Marks a stream as in error, as a failed read or write of it does.
void set_stream_error(FILE* stream)
{
    flockfile(stream);
    stream->_flags |= _IO_ERR_SEEN;
    funlockfile(stream);
}

void read_environment()
{
    const char* function = getenv("IO_FAULT_FUNCTION");
    for (std::size_t i = 0; function && i < function_count; ++i)
        if (std::strcmp(function, function_names[i]) == 0)
            chosen_function = i;
    if (const char* call = getenv("IO_FAULT_CALL"))
        chosen_call = std::strtoul(call, nullptr, 10);
    if (const char* error = getenv("IO_FAULT_ERRNO"))
        chosen_errno = static_cast<int>(std::strtol(error, nullptr, 10));
    report_name = getenv("IO_FAULT_REPORT");
}

// Written with raw system calls, so that the report neither counts nor fails.
__attribute__((destructor)) void write_report()
{
    counting.store(false);
    if (!report_name)
        return;
    char text[4096];
    std::size_t length = 0;
    for (std::size_t i = 0; i < function_count; ++i) {
        unsigned long n = calls[i].load();
        if (n != 0 && length < sizeof text)
            length += static_cast<std::size_t>(
                snprintf(text + length, sizeof text - length, "%s %lu\n", function_names[i], n));
    }
    if (injected.load() && length < sizeof text)
        length += static_cast<std::size_t>(snprintf(text + length, sizeof text - length, "injected\n"));
    if (length > sizeof text)
        length = sizeof text;
    long fd = syscall(SYS_openat, AT_FDCWD, report_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void)syscall(SYS_write, fd, text, length);
    (void)syscall(SYS_close, fd);
}

using main_function = int (*)(int, char**, char**);
main_function program_main;

int counted_main(int argc, char** argv, char** envp)
{
    read_environment();
    counting.store(true, std::memory_order_release);
    return program_main(argc, argv, envp);
}

// The mode argument of open and openat, present when a file may be created.
mode_t open_mode(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

// The program's main is started through here, so that counting begins with it.
int __libc_start_main(main_function main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end)
{
    using start_function = int (*)(main_function, int, char**, void (*)(), void (*)(), void (*)(), void*);
    program_main = main;
    auto start = reinterpret_cast<start_function>(dlsym(RTLD_NEXT, "__libc_start_main"));
    return start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

// Declared by the C library's headers only in a fortified build.
int __open_2(const char* name, int flags);
int __open64_2(const char* name, int flags);
int __openat_2(int directory, const char* name, int flags);
int __openat64_2(int directory, const char* name, int flags);
ssize_t __read_chk(int fd, void* buffer, size_t n, size_t buffer_size);

// stdio

FILE* fopen(const char* name, const char* mode)
{
    constexpr std::size_t f = id("fopen");
    return fails(f) ? nullptr : next<decltype(&fopen)>(f)(name, mode);
}

FILE* fopen64(const char* name, const char* mode)
{
    constexpr std::size_t f = id("fopen64");
    return fails(f) ? nullptr : next<decltype(&fopen64)>(f)(name, mode);
}

FILE* fdopen(int fd, const char* mode) noexcept
{
    constexpr std::size_t f = id("fdopen");
    return fails(f) ? nullptr : next<decltype(&fdopen)>(f)(fd, mode);
}

size_t fread(void* buffer, size_t size, size_t n, FILE* stream)
{
    constexpr std::size_t f = id("fread");
    if (fails(f)) {
        set_stream_error(stream);
        return 0;
    }
    return next<decltype(&fread)>(f)(buffer, size, n, stream);
}

int getc(FILE* stream)
{
    constexpr std::size_t f = id("getc");
    if (fails(f)) {
        set_stream_error(stream);
        return EOF;
    }
    return next<decltype(&getc)>(f)(stream);
}

int fgetc(FILE* stream)
{
    constexpr std::size_t f = id("fgetc");
    if (fails(f)) {
        set_stream_error(stream);
        return EOF;
    }
    return next<decltype(&fgetc)>(f)(stream);
}

char* fgets(char* text, int size, FILE* stream)
{
    constexpr std::size_t f = id("fgets");
    if (fails(f)) {
        set_stream_error(stream);
        return nullptr;
    }
    return next<decltype(&fgets)>(f)(text, size, stream);
}

size_t fwrite(const void* bytes, size_t size, size_t n, FILE* stream)
{
    constexpr std::size_t f = id("fwrite");
    if (fails(f)) {
        set_stream_error(stream);
        return 0;
    }
    return next<decltype(&fwrite)>(f)(bytes, size, n, stream);
}

int fputs(const char* text, FILE* stream)
{
    constexpr std::size_t f = id("fputs");
    if (fails(f)) {
        set_stream_error(stream);
        return EOF;
    }
    return next<decltype(&fputs)>(f)(text, stream);
}

int fputc(int c, FILE* stream)
{
    constexpr std::size_t f = id("fputc");
    if (fails(f)) {
        set_stream_error(stream);
        return EOF;
    }
    return next<decltype(&fputc)>(f)(c, stream);
}

int putc(int c, FILE* stream)
{
    constexpr std::size_t f = id("putc");
    if (fails(f)) {
        set_stream_error(stream);
        return EOF;
    }
    return next<decltype(&putc)>(f)(c, stream);
}

int fflush(FILE* stream)
{
    constexpr std::size_t f = id("fflush");
    if (fails(f)) {
        if (stream) {
            __fpurge(stream);
            set_stream_error(stream);
        }
        return EOF;
    }
    return next<decltype(&fflush)>(f)(stream);
}

int fclose(FILE* stream)
{
    constexpr std::size_t f = id("fclose");
    if (fails(f)) {
        int error = errno;
        __fpurge(stream);
        (void)next<decltype(&fclose)>(f)(stream);
        errno = error;
        return EOF;
    }
    return next<decltype(&fclose)>(f)(stream);
}

// Opening, reading, writing

int open(const char* name, int flags, ...)
{
    constexpr std::size_t f = id("open");
    va_list args;
    va_start(args, flags);
    mode_t mode = open_mode(flags, args);
    va_end(args);
    return fails(f) ? -1 : next<decltype(&open)>(f)(name, flags, mode);
}

int open64(const char* name, int flags, ...)
{
    constexpr std::size_t f = id("open64");
    va_list args;
    va_start(args, flags);
    mode_t mode = open_mode(flags, args);
    va_end(args);
    return fails(f) ? -1 : next<decltype(&open64)>(f)(name, flags, mode);
}

int __open_2(const char* name, int flags)
{
    constexpr std::size_t f = id("__open_2");
    return fails(f) ? -1 : next<decltype(&__open_2)>(f)(name, flags);
}

int __open64_2(const char* name, int flags)
{
    constexpr std::size_t f = id("__open64_2");
    return fails(f) ? -1 : next<decltype(&__open64_2)>(f)(name, flags);
}

int openat(int directory, const char* name, int flags, ...)
{
    constexpr std::size_t f = id("openat");
    va_list args;
    va_start(args, flags);
    mode_t mode = open_mode(flags, args);
    va_end(args);
    return fails(f) ? -1 : next<decltype(&openat)>(f)(directory, name, flags, mode);
}

int openat64(int directory, const char* name, int flags, ...)
{
    constexpr std::size_t f = id("openat64");
    va_list args;
    va_start(args, flags);
    mode_t mode = open_mode(flags, args);
    va_end(args);
    return fails(f) ? -1 : next<decltype(&openat64)>(f)(directory, name, flags, mode);
}

int __openat_2(int directory, const char* name, int flags)
{
    constexpr std::size_t f = id("__openat_2");
    return fails(f) ? -1 : next<decltype(&__openat_2)>(f)(directory, name, flags);
}

int __openat64_2(int directory, const char* name, int flags)
{
    constexpr std::size_t f = id("__openat64_2");
    return fails(f) ? -1 : next<decltype(&__openat64_2)>(f)(directory, name, flags);
}

int creat(const char* name, mode_t mode)
{
    constexpr std::size_t f = id("creat");
    return fails(f) ? -1 : next<decltype(&creat)>(f)(name, mode);
}

int creat64(const char* name, mode_t mode)
{
    constexpr std::size_t f = id("creat64");
    return fails(f) ? -1 : next<decltype(&creat64)>(f)(name, mode);
}

ssize_t read(int fd, void* buffer, size_t n)
{
    constexpr std::size_t f = id("read");
    return fails(f) ? -1 : next<decltype(&read)>(f)(fd, buffer, n);
}

ssize_t __read_chk(int fd, void* buffer, size_t n, size_t buffer_size)
{
    constexpr std::size_t f = id("__read_chk");
    return fails(f) ? -1 : next<decltype(&__read_chk)>(f)(fd, buffer, n, buffer_size);
}

ssize_t pread(int fd, void* buffer, size_t n, off_t offset)
{
    constexpr std::size_t f = id("pread");
    return fails(f) ? -1 : next<decltype(&pread)>(f)(fd, buffer, n, offset);
}

ssize_t pread64(int fd, void* buffer, size_t n, off64_t offset)
{
    constexpr std::size_t f = id("pread64");
    return fails(f) ? -1 : next<decltype(&pread64)>(f)(fd, buffer, n, offset);
}

ssize_t write(int fd, const void* bytes, size_t n)
{
    constexpr std::size_t f = id("write");
    return fails(f) ? -1 : next<decltype(&write)>(f)(fd, bytes, n);
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t offset)
{
    constexpr std::size_t f = id("pwrite");
    return fails(f) ? -1 : next<decltype(&pwrite)>(f)(fd, bytes, n, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t offset)
{
    constexpr std::size_t f = id("pwrite64");
    return fails(f) ? -1 : next<decltype(&pwrite64)>(f)(fd, bytes, n, offset);
}

ssize_t writev(int fd, const struct iovec* pieces, int count)
{
    constexpr std::size_t f = id("writev");
    return fails(f) ? -1 : next<decltype(&writev)>(f)(fd, pieces, count);
}

// Syncing, closing, locking, truncating

int fsync(int fd)
{
    constexpr std::size_t f = id("fsync");
    return fails(f) ? -1 : next<decltype(&fsync)>(f)(fd);
}

int fdatasync(int fd)
{
    constexpr std::size_t f = id("fdatasync");
    return fails(f) ? -1 : next<decltype(&fdatasync)>(f)(fd);
}

int sync_file_range(int fd, off64_t offset, off64_t n, unsigned int flags)
{
    constexpr std::size_t f = id("sync_file_range");
    return fails(f) ? -1 : next<decltype(&sync_file_range)>(f)(fd, offset, n, flags);
}

int close(int fd)
{
    constexpr std::size_t f = id("close");
    if (fails(f)) {
        int error = errno;
        (void)next<decltype(&close)>(f)(fd);
        errno = error;
        return -1;
    }
    return next<decltype(&close)>(f)(fd);
}

int flock(int fd, int operation) noexcept
{
    constexpr std::size_t f = id("flock");
    return fails(f) ? -1 : next<decltype(&flock)>(f)(fd, operation);
}

// The third argument of fcntl is an int or a pointer; passing it on as a
// pointer serves both in the calling convention of the platforms we test on.
int fcntl(int fd, int command, ...)
{
    constexpr std::size_t f = id("fcntl");
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    return fails(f) ? -1 : next<int (*)(int, int, void*)>(f)(fd, command, argument);
}

int fcntl64(int fd, int command, ...)
{
    constexpr std::size_t f = id("fcntl64");
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    return fails(f) ? -1 : next<int (*)(int, int, void*)>(f)(fd, command, argument);
}

int ftruncate(int fd, off_t length) noexcept
{
    constexpr std::size_t f = id("ftruncate");
    return fails(f) ? -1 : next<decltype(&ftruncate)>(f)(fd, length);
}

int ftruncate64(int fd, off64_t length) noexcept
{
    constexpr std::size_t f = id("ftruncate64");
    return fails(f) ? -1 : next<decltype(&ftruncate64)>(f)(fd, length);
}

// Names: renaming, removing, temporary files, directories

int rename(const char* from, const char* to) noexcept
{
    constexpr std::size_t f = id("rename");
    return fails(f) ? -1 : next<decltype(&rename)>(f)(from, to);
}

int renameat(int from_directory, const char* from, int to_directory, const char* to) noexcept
{
    constexpr std::size_t f = id("renameat");
    return fails(f) ? -1 : next<decltype(&renameat)>(f)(from_directory, from, to_directory, to);
}

int renameat2(int from_directory, const char* from, int to_directory, const char* to, unsigned int flags) noexcept
{
    constexpr std::size_t f = id("renameat2");
    return fails(f) ? -1 : next<decltype(&renameat2)>(f)(from_directory, from, to_directory, to, flags);
}

int unlink(const char* name) noexcept
{
    constexpr std::size_t f = id("unlink");
    return fails(f) ? -1 : next<decltype(&unlink)>(f)(name);
}

int unlinkat(int directory, const char* name, int flags) noexcept
{
    constexpr std::size_t f = id("unlinkat");
    return fails(f) ? -1 : next<decltype(&unlinkat)>(f)(directory, name, flags);
}

int remove(const char* name) noexcept
{
    constexpr std::size_t f = id("remove");
    return fails(f) ? -1 : next<decltype(&remove)>(f)(name);
}

int mkstemp(char* pattern)
{
    constexpr std::size_t f = id("mkstemp");
    return fails(f) ? -1 : next<decltype(&mkstemp)>(f)(pattern);
}

int mkstemp64(char* pattern)
{
    constexpr std::size_t f = id("mkstemp64");
    return fails(f) ? -1 : next<decltype(&mkstemp64)>(f)(pattern);
}

int mkostemp(char* pattern, int flags)
{
    constexpr std::size_t f = id("mkostemp");
    return fails(f) ? -1 : next<decltype(&mkostemp)>(f)(pattern, flags);
}

int mkostemp64(char* pattern, int flags)
{
    constexpr std::size_t f = id("mkostemp64");
    return fails(f) ? -1 : next<decltype(&mkostemp64)>(f)(pattern, flags);
}

DIR* opendir(const char* name)
{
    constexpr std::size_t f = id("opendir");
    return fails(f) ? nullptr : next<decltype(&opendir)>(f)(name);
}

DIR* fdopendir(int fd)
{
    constexpr std::size_t f = id("fdopendir");
    return fails(f) ? nullptr : next<decltype(&fdopendir)>(f)(fd);
}

struct dirent* readdir(DIR* directory)
{
    constexpr std::size_t f = id("readdir");
    return fails(f) ? nullptr : next<decltype(&readdir)>(f)(directory);
}

struct dirent64* readdir64(DIR* directory)
{
    constexpr std::size_t f = id("readdir64");
    return fails(f) ? nullptr : next<decltype(&readdir64)>(f)(directory);
}

int closedir(DIR* directory)
{
    constexpr std::size_t f = id("closedir");
    if (fails(f)) {
        int error = errno;
        (void)next<decltype(&closedir)>(f)(directory);
        errno = error;
        return -1;
    }
    return next<decltype(&closedir)>(f)(directory);
}

}  // extern "C"
