// A preloaded library that fails chosen I/O calls of a program, by the
// operation and by the file they are made on.
//
// Implementation details: every I/O function that the programs call, through
// stdio or directly, by name or relative to a directory descriptor, is defined
// here and passes its call on to the next definition (libfaketime's, the
// sanitizer runtime's or the C library's), found with dlsym(RTLD_NEXT).  Each
// function belongs to one operation ("close" stands for close, fclose and
// closedir), and each call is made on one class of file, told from the name
// it is given or from the class that the descriptor got when it was opened:
// so a test names what fails ("the close of a call log") and not which
// function of which thread happens to make the Nth call.  Calls are counted
// only from the moment main starts, so that what the dynamic loader and the
// other preloaded libraries do while they set up is neither counted nor
// failed.  The environment says what to do:
//
//   IO_FAULT_OPERATION  the operation whose calls are chosen, a row of `operations`
//   IO_FAULT_CLASS      the class of file they are made on, a row of
//                       `file_classes`, or "any" (when unset)
//   IO_FAULT_NAME       a pattern on the last part of a name: files that it
//                       matches are of the class "named" instead of their own,
//                       so that a test can choose one file of a class (the
//                       plain report of one kind) however the threads interleave;
//                       IO_FAULT_NAME_2 likewise for the class "named-2"
//   IO_FAULT_MORE_1, IO_FAULT_MORE_2
//                       further choices, each "OPERATION CLASS CALL COUNT MODE
//                       ERRNO SIZE PAUSE" (PAUSE "-" for none), counted on
//                       their own
//   IO_FAULT_CALL       the first chosen call, from 1, counted over the calls of
//                       that operation on that class; none when unset or 0
//   IO_FAULT_COUNT      how many calls in a row are chosen from there (1 when unset)
//   IO_FAULT_MODE       what a chosen call does: "fail" (when unset) fails with
//                       IO_FAULT_ERRNO (EIO when unset); "short" reads or writes
//                       half the bytes asked for, without an error; "shrink" cuts
//                       the file to IO_FAULT_SIZE bytes before the call is made;
//                       "pause" waits before the call until the test has opened
//                       the FIFO IO_FAULT_PAUSE for writing and closed it again;
//                       "signal" sends the signal IO_FAULT_ERRNO to the process
//                       just before the call, and waits for the signal thread as
//                       IO_FAULT_SIGNAL_WAIT says (below)
//   IO_FAULT_REPORT     a file that gets, when the program exits, the lines
//                       "calls OPERATION CLASS N" and "succeeded OPERATION CLASS
//                       N" for every operation made, "written CLASS BYTES" for
//                       every class written to, "written-after-failed-open CLASS
//                       BYTES" for the bytes written to a class once an open of a
//                       file of that class has failed, "write-back-flags FLAGS",
//                       every flag that a sync_file_range was given, or'ed, and
//                       "acted N", the chosen calls that did what the mode says
//   IO_FAULT_TRACE      a file that gets a line for each step of the run, in
//                       the order they were made (see "The trace" below)
//   IO_FAULT_SIGNAL_WAIT
//                       "claim" (when unset) or "end": how the thread that sends
//                       a chosen signal and the signal thread meet (see "The
//                       signal of the mode" below)
//
// Besides the I/O functions, the trace sees sigwait, the signal thread's
// first pthread_mutex_lock after it, pause, pthread_create, pthread_join,
// unsetenv and what is sent on
// a socket connected to /dev/log; they are neither counted nor failed.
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
#include <fnmatch.h>
#include <pthread.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "preload.h"

namespace {

// The classes of file, each told by a pattern on the last part of a name
// (letter case ignored, as the programs' own lookups do).  The first that
// matches decides; a name that none matches is "other", as is a standard
// stream or a descriptor that was not opened through here.
struct file_class {
    const char* name;
    const char* pattern;
};
constexpr file_class file_classes[] = {
    {"other", nullptr},
    // Told by IO_FAULT_NAME and IO_FAULT_NAME_2, not by a pattern of their own.
    {"named", nullptr},
    {"named-2", nullptr},
    {"report-temporary", "*.$$[12]"},
    // Not INY.ASC, INM.ASC, IND.ASC: those are reports.
    {"call-log", "IN[0-9]*.ASC"},
    {"configuration", "rufzahl.cfg"},
    {"batch", "ENVS2.BAT"},
    // envdate's new file, renamed over ENVS2.BAT once it is whole.
    {"batch-new", "ENVS2.BAT.*"},
    {"lock-file", "tabrik.lock"},
    // The directories as the tests' mailboxes name them.
    {"report-directory", "reports"},
    {"log-directory", "logs"},
    // The current directory, as envdate opens it to sync it.
    {"current-directory", "."},
};
constexpr std::size_t class_count = sizeof file_classes / sizeof file_classes[0];
constexpr std::size_t other = 0;
constexpr std::size_t named = 1;
constexpr std::size_t named_2 = 2;
constexpr std::size_t any_class = class_count;

// The operations: what a test chooses, each standing for every function that does it.
constexpr const char* operations[] = {
    "open", "read", "write", "sync", "write-back", "close", "lock", "truncate", "fcntl",
    "rename", "unlink", "stat", "fstat", "opendir", "readdir", "thread",
};
constexpr std::size_t operation_count = sizeof operations / sizeof operations[0];

constexpr std::size_t operation(std::string_view name)
{
    for (std::size_t i = 0; i < operation_count; ++i)
        if (name == operations[i])
            return i;
    throw "not an operation of the table";
}

// Every function this library stands in for, by the name it has in the C
// library, with the operation it does.
struct function_row {
    const char* name;
    std::size_t operation;
};
constexpr function_row functions[] = {
    {"fopen", operation("open")}, {"fopen64", operation("open")}, {"fdopen", operation("open")},
    {"open", operation("open")}, {"open64", operation("open")}, {"__open_2", operation("open")},
    {"__open64_2", operation("open")}, {"openat", operation("open")}, {"openat64", operation("open")},
    {"__openat_2", operation("open")}, {"__openat64_2", operation("open")}, {"creat", operation("open")},
    {"creat64", operation("open")}, {"mkstemp", operation("open")}, {"mkstemp64", operation("open")},
    {"mkostemp", operation("open")}, {"mkostemp64", operation("open")},

    {"fread", operation("read")}, {"getc", operation("read")}, {"fgetc", operation("read")},
    {"fgets", operation("read")}, {"read", operation("read")}, {"__read_chk", operation("read")},
    {"pread", operation("read")}, {"pread64", operation("read")}, {"readv", operation("read")},

    {"fwrite", operation("write")}, {"fputs", operation("write")}, {"fputc", operation("write")},
    {"putc", operation("write")}, {"fflush", operation("write")}, {"write", operation("write")},
    {"pwrite", operation("write")}, {"pwrite64", operation("write")}, {"writev", operation("write")},

    {"fsync", operation("sync")}, {"fdatasync", operation("sync")},
    {"sync_file_range", operation("write-back")},
    {"fclose", operation("close")}, {"close", operation("close")}, {"closedir", operation("close")},
    {"flock", operation("lock")},
    {"ftruncate", operation("truncate")}, {"ftruncate64", operation("truncate")},
    {"fcntl", operation("fcntl")}, {"fcntl64", operation("fcntl")},

    {"rename", operation("rename")}, {"renameat", operation("rename")}, {"renameat2", operation("rename")},
    {"unlink", operation("unlink")}, {"unlinkat", operation("unlink")}, {"remove", operation("unlink")},

    {"stat", operation("stat")}, {"stat64", operation("stat")}, {"lstat", operation("stat")},
    {"lstat64", operation("stat")}, {"fstatat", operation("stat")}, {"fstatat64", operation("stat")},
    {"statx", operation("stat")},
    {"fstat", operation("fstat")}, {"fstat64", operation("fstat")},

    {"opendir", operation("opendir")}, {"fdopendir", operation("opendir")},
    {"readdir", operation("readdir")}, {"readdir64", operation("readdir")},
    {"pthread_create", operation("thread")},
};
constexpr std::size_t function_count = sizeof functions / sizeof functions[0];

constexpr std::size_t id(std::string_view name)
{
    for (std::size_t i = 0; i < function_count; ++i)
        if (name == functions[i].name)
            return i;
    throw "not a function of the table";
}

// Calls of each operation on each class since main started, and those of them that succeeded.
std::atomic<unsigned long> calls[operation_count][class_count];
std::atomic<unsigned long> succeeded[operation_count][class_count];
// Bytes written to each class, and those written once an open of that class had failed.
std::atomic<unsigned long long> written[class_count];
std::atomic<unsigned long long> written_after_failed_open[class_count];
std::atomic<bool> open_failed[class_count];
// The class of each descriptor opened through here; other for the rest.
constexpr int descriptors_known = 4096;
std::atomic<unsigned char> descriptor_classes[descriptors_known];
// The next definition of each function, found on its first call.
std::atomic<void*> next_definitions[function_count];
// Set once main starts; calls before it are the loader's and the other libraries'.
std::atomic<bool> counting{false};
// The chosen calls that did what their mode says.
std::atomic<unsigned long> acted{0};
// Every flag of a sync_file_range since main started.
std::atomic<unsigned int> write_back_flags{0};

enum class fault_mode { fail, short_transfer, shrink, pause, signal };

// One choice of calls and what they do; set before main, read-only afterwards
// but for its count.
struct choice {
    std::size_t operation = operation_count;
    std::size_t file_class = any_class;
    unsigned long first = 0;
    unsigned long count = 1;
    fault_mode mode = fault_mode::fail;
    int error = EIO;  // of a failed call; the signal sent in the mode "signal"
    long long size = 0;
    const char* pause = nullptr;
    std::atomic<unsigned long> calls{0};  // of its operation on its class
};
// The choice of IO_FAULT_OPERATION and those of IO_FAULT_MORE_1, IO_FAULT_MORE_2.
constexpr std::size_t most_choices = 3;
choice choices[most_choices];
// The choice that acts on the call that this thread is making.
thread_local const choice* acting = nullptr;

const char* report_name = nullptr;
const char* chosen_name = nullptr;
const char* chosen_name_2 = nullptr;

template <typename F>
F next(std::size_t f)
{
    return next_definition<F>(next_definitions[f], functions[f].name);
}

std::size_t class_of_name(const char* name)
{
    if (!name)
        return other;
    // The last part of the name, without the separators that may close it ("reports/").
    std::size_t end = std::strlen(name);
    while (end > 1 && name[end - 1] == '/')
        --end;
    std::size_t start = end;
    while (start > 0 && name[start - 1] != '/')
        --start;
    char part[256];
    if (end - start >= sizeof part)
        return other;
    std::memcpy(part, name + start, end - start);
    part[end - start] = '\0';
    if (chosen_name && fnmatch(chosen_name, part, FNM_CASEFOLD) == 0)
        return named;
    if (chosen_name_2 && fnmatch(chosen_name_2, part, FNM_CASEFOLD) == 0)
        return named_2;
    for (std::size_t c = 1; c < class_count; ++c)
        if (file_classes[c].pattern && fnmatch(file_classes[c].pattern, part, FNM_CASEFOLD) == 0)
            return c;
    return other;
}

std::size_t class_of_descriptor(int fd)
{
    return fd >= 0 && fd < descriptors_known ? descriptor_classes[fd].load() : other;
}

std::size_t class_of_stream(FILE* stream)
{
    return stream ? class_of_descriptor(fileno(stream)) : other;
}

std::size_t class_of_directory(DIR* directory)
{
    return directory ? class_of_descriptor(dirfd(directory)) : other;
}

// An open of "." relative to a directory opens that directory anew: its class is the directory's.
std::size_t class_of_open_at(int directory, const char* name)
{
    return directory != AT_FDCWD && std::strcmp(name, ".") == 0 ? class_of_descriptor(directory) : class_of_name(name);
}

// A call relative to a directory with an empty name is one on the directory's descriptor.
std::size_t class_at(int directory, const char* name, int flags)
{
    return (flags & AT_EMPTY_PATH) != 0 && *name == '\0' ? class_of_descriptor(directory)
                                                                  : class_of_name(name);
}

void remember(int fd, std::size_t file_class)
{
    if (fd >= 0 && fd < descriptors_known)
        descriptor_classes[fd].store(static_cast<unsigned char>(file_class));
}

// Before the descriptor is closed, so that a descriptor of the same number
// opened by another thread afterwards keeps the class it gets.
void forget(int fd)
{
    remember(fd, other);
}

// Waits until the test has opened the pause FIFO for writing and closed it;
// with raw system calls, so that the waiting neither counts nor fails.
void wait_for_the_test(const char* pause)
{
    long fd = syscall(SYS_openat, AT_FDCWD, pause, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char byte;
    while (syscall(SYS_read, fd, &byte, 1) > 0)
        ;
    (void)syscall(SYS_close, fd);
}

// The trace: one line per event, "SEQ THREAD EVENT CLASS NAME RESULT TEXT",
// appended with raw system calls.  SEQ is taken as the call begins, from one
// counter of the process, so that an event that happens before another in
// the program has the smaller number, whichever thread makes it; the lines
// are sorted by it when read.
std::atomic<long> trace_fd{-1};
std::atomic<unsigned long> next_seq{1};
// The number of the call this thread is making, taken by `take`.
thread_local unsigned long call_seq = 0;
// The last part of the name each descriptor was opened under, for the trace.
constexpr std::size_t traced_name_size = 40;
// Atomic, for a descriptor's number may be taken again by another thread
// while one thread reads the name it had.
std::atomic<char> descriptor_names[descriptors_known][traced_name_size];

bool tracing()
{
    return trace_fd.load(std::memory_order_relaxed) >= 0 && counting.load(std::memory_order_acquire);
}

void trace_line(unsigned long seq, const char* event, std::size_t file_class, const char* name, long long result,
                const char* text = "")
{
    if (!tracing())
        return;
    int error = errno;  // the caller's, of the call traced
    char line[1024];
    int n = snprintf(line, sizeof line, "%lu %ld %s %s %s %lld %s\n", seq, static_cast<long>(syscall(SYS_gettid)),
                     event, file_classes[file_class < class_count ? file_class : other].name,
                     name && *name ? name : "-", result, text);
    if (n <= 0) {
        errno = error;
        return;
    }
    if (static_cast<std::size_t>(n) >= sizeof line) {
        n = sizeof line;
        line[n - 1] = '\n';
    }
    (void)syscall(SYS_write, trace_fd.load(), line, static_cast<std::size_t>(n));
    errno = error;
}

// An event of the call this thread is making.
void trace_call(const char* event, std::size_t file_class, const char* name, long long result, const char* text = "")
{
    trace_line(call_seq, event, file_class, name, result, text);
}

// An event that is no call of the table.
void trace_now(const char* event, long long result, const char* text = "")
{
    trace_line(next_seq.fetch_add(1), event, other, nullptr, result, text);
}

// The last part of `name`, as the trace shows it.
const char* last_part(const char* name)
{
    if (!name)
        return "";
    const char* slash = std::strrchr(name, '/');
    return slash && slash[1] != '\0' ? slash + 1 : name;
}

void remember_name(int fd, const char* name)
{
    if (fd < 0 || fd >= descriptors_known)
        return;
    const char* part = last_part(name);
    std::size_t i = 0;
    for (; i + 1 < traced_name_size && part[i] != '\0'; ++i)
        descriptor_names[fd][i].store(part[i], std::memory_order_relaxed);
    descriptor_names[fd][i].store('\0', std::memory_order_relaxed);
}

// The name that descriptor `fd` was opened under, copied into `name`.
struct descriptor_name {
    char name[traced_name_size] = {};
    explicit descriptor_name(int fd)
    {
        if (fd < 0 || fd >= descriptors_known)
            return;
        for (std::size_t i = 0; i + 1 < traced_name_size; ++i)
            if ((name[i] = descriptor_names[fd][i].load(std::memory_order_relaxed)) == '\0')
                break;
    }
};

// A result of -1 as the trace shows it: minus the errno.
long long traced_result(long long result)
{
    return result < 0 ? -static_cast<long long>(errno) : result;
}

// The signal of the mode "signal": the thread that sends it, the signal
// thread that takes it (the one whose sigwait returned), and how far each
// has got.  IO_FAULT_SIGNAL_WAIT says how the two meet: "claim" (when
// unset), the sender waits until the signal thread has claimed the end (its
// first mutex lock after sigwait) or given up (pause), and the signal thread,
// having claimed it, waits until the sender has stopped (pause, or its thread
// ended), so that the trace shows whatever the sender still does after the
// claim; "end", the sender waits until the signal thread has given up, or
// ends the process.
std::atomic<bool> signal_sent{false};
std::atomic<bool> signal_claimed{false};
std::atomic<bool> signal_gave_up{false};
std::atomic<bool> sender_stopped{false};
bool wait_for_end = false;
thread_local bool is_signal_thread = false;
thread_local bool claim_ahead = false;  // in the signal thread, until its first mutex lock
thread_local bool is_sender = false;

// Marks the end of the sending thread.
struct sender_mark {
    bool active = false;
    ~sender_mark()
    {
        if (active)
            sender_stopped.store(true);
    }
};
thread_local sender_mark sender;

// Waits until `done` says so, for twenty seconds at most: a program that never
// gets there fails its row by what it then does, not by hanging here.
template <typename Done>
void wait_until(Done done)
{
    for (int i = 0; i < 20000 && !done(); ++i) {
        timespec millisecond{0, 1000000};
        (void)syscall(SYS_nanosleep, &millisecond, nullptr);
    }
}

void send_signal(int signal_number)
{
    is_sender = true;
    sender.active = true;
    signal_sent.store(true);
    trace_now("raise", signal_number);
    (void)syscall(SYS_kill, getpid(), signal_number);
    if (wait_for_end)
        wait_until([] { return signal_gave_up.load(); });
    else
        wait_until([] { return signal_claimed.load() || signal_gave_up.load(); });
}

enum class action { pass, fail, short_transfer, shrink };

// Whether choice `c` takes the call of operation `op` on `file_class`: counted, when it is its operation and class.
bool chooses(choice& c, std::size_t op, std::size_t file_class)
{
    if (op != c.operation || (c.file_class != any_class && c.file_class != file_class))
        return false;
    unsigned long n = c.calls.fetch_add(1) + 1;
    return c.first != 0 && n >= c.first && n - c.first < c.count;
}

// Counts a call of function `f` on a file of `file_class`, and says what to
// do with it.  A pause or a signal comes first and leaves the call to the
// other choices: a call may be paused, then failed.
action take(std::size_t f, std::size_t file_class)
{
    acting = nullptr;
    if (!counting.load(std::memory_order_acquire))
        return action::pass;
    std::size_t op = functions[f].operation;
    calls[op][file_class].fetch_add(1, std::memory_order_relaxed);
    call_seq = next_seq.fetch_add(1);
    bool chosen[most_choices];
    for (std::size_t i = 0; i < most_choices; ++i)
        chosen[i] = chooses(choices[i], op, file_class);
    for (std::size_t i = 0; i < most_choices; ++i) {
        if (!chosen[i])
            continue;
        const choice& c = choices[i];
        if (c.mode == fault_mode::pause) {
            acted.fetch_add(1);
            trace_call("fault", file_class, operations[op], 0, "pause");
            wait_for_the_test(c.pause);
            call_seq = next_seq.fetch_add(1);
        } else if (c.mode == fault_mode::signal) {
            acted.fetch_add(1);
            send_signal(c.error);
            call_seq = next_seq.fetch_add(1);
        }
    }
    for (std::size_t i = 0; i < most_choices; ++i) {
        if (!chosen[i])
            continue;
        const choice& c = choices[i];
        acting = &c;
        switch (c.mode) {
        case fault_mode::fail:
            acted.fetch_add(1);
            trace_call("fault", file_class, operations[op], c.error);
            errno = c.error;
            return action::fail;
        case fault_mode::short_transfer:
            return action::short_transfer;
        case fault_mode::shrink:
            return action::shrink;
        case fault_mode::pause:
        case fault_mode::signal:
            break;
        }
    }
    return action::pass;
}

bool fails(std::size_t f, std::size_t file_class)
{
    return take(f, file_class) == action::fail;
}

// Counts the success of a call that returns -1 on failure.
template <typename T>
T counted(std::size_t f, std::size_t file_class, T result)
{
    if (result >= 0 && counting.load(std::memory_order_acquire))
        succeeded[functions[f].operation][file_class].fetch_add(1, std::memory_order_relaxed);
    return result;
}

// Counts the bytes of a write that returns them, or -1.
ssize_t counted_write(std::size_t f, std::size_t file_class, ssize_t result)
{
    if (result > 0 && counting.load(std::memory_order_acquire)) {
        written[file_class].fetch_add(static_cast<unsigned long long>(result), std::memory_order_relaxed);
        if (open_failed[file_class].load())
            written_after_failed_open[file_class].fetch_add(static_cast<unsigned long long>(result));
    }
    return counted(f, file_class, result);
}

// The bytes a short read or write moves: half, so that the caller must come back for the rest.
size_t shortened(size_t n)
{
    if (n < 2)
        return n;
    acted.fetch_add(1);
    return n / 2;
}

// Cuts the file open as `fd` to the size asked for, through its name in /proc,
// as another program that rotates the log would.
void shrink(int fd)
{
    char name[64];
    snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    if (acting && syscall(SYS_truncate, name, static_cast<long>(acting->size)) == 0)
        acted.fetch_add(1);
}

// What a read does with the action taken; false when it is to fail.
bool prepare_read(int fd, action a, size_t& n)
{
    if (a == action::fail)
        return false;
    if (a == action::short_transfer)
        n = shortened(n);
    else if (a == action::shrink)
        shrink(fd);
    return true;
}

// Marks a stream as in error, as a failed read or write of it does.
void set_stream_error(FILE* stream)
{
    flockfile(stream);
    stream->_flags |= _IO_ERR_SEEN;
    funlockfile(stream);
}

std::size_t find_class(const char* name)
{
    if (!name || std::strcmp(name, "any") == 0)
        return any_class;
    for (std::size_t c = 0; c < class_count; ++c)
        if (std::strcmp(name, file_classes[c].name) == 0)
            return c;
    return class_count + 1;  // no class: nothing is chosen
}

std::size_t find_operation(const char* name)
{
    for (std::size_t i = 0; name && i < operation_count; ++i)
        if (std::strcmp(name, operations[i]) == 0)
            return i;
    return operation_count;
}

fault_mode find_mode(const char* name, const char* pause)
{
    if (name && std::strcmp(name, "short") == 0)
        return fault_mode::short_transfer;
    if (name && std::strcmp(name, "shrink") == 0)
        return fault_mode::shrink;
    if (name && std::strcmp(name, "pause") == 0 && pause)
        return fault_mode::pause;
    if (name && std::strcmp(name, "signal") == 0)
        return fault_mode::signal;
    return fault_mode::fail;
}

// A further choice, "OPERATION CLASS CALL COUNT MODE ERRNO SIZE PAUSE" (PAUSE "-" for none).
void read_choice(const char* text, choice& c)
{
    static char pauses[most_choices][256];
    char operation[32], file_class[32], mode_name[16], pause[256];
    unsigned long first, count;
    int error;
    long long size;
    if (!text || sscanf(text, "%31s %31s %lu %lu %15s %d %lld %255s", operation, file_class, &first, &count,
                        mode_name, &error, &size, pause) != 8)
        return;
    char* kept = pauses[&c - choices];
    (void)snprintf(kept, sizeof pauses[0], "%s", pause);
    c.operation = find_operation(operation);
    c.file_class = find_class(file_class);
    c.first = first;
    c.count = count;
    c.error = error;
    c.size = size;
    c.pause = std::strcmp(kept, "-") == 0 ? nullptr : kept;
    c.mode = find_mode(mode_name, c.pause);
}

void read_environment()
{
    choice& c = choices[0];
    c.operation = find_operation(getenv("IO_FAULT_OPERATION"));
    c.file_class = find_class(getenv("IO_FAULT_CLASS"));
    c.first = environment_count("IO_FAULT_CALL", c.first);
    c.count = environment_count("IO_FAULT_COUNT", c.count);
    c.error = static_cast<int>(environment_number("IO_FAULT_ERRNO", c.error));
    c.size = environment_number("IO_FAULT_SIZE", c.size);
    c.pause = environment_text("IO_FAULT_PAUSE");
    c.mode = find_mode(getenv("IO_FAULT_MODE"), c.pause);
    read_choice(getenv("IO_FAULT_MORE_1"), choices[1]);
    read_choice(getenv("IO_FAULT_MORE_2"), choices[2]);
    chosen_name = environment_text("IO_FAULT_NAME");
    chosen_name_2 = environment_text("IO_FAULT_NAME_2");
    const char* wait = getenv("IO_FAULT_SIGNAL_WAIT");
    wait_for_end = wait && std::strcmp(wait, "end") == 0;
    report_name = getenv("IO_FAULT_REPORT");
    if (const char* trace = getenv("IO_FAULT_TRACE"))
        trace_fd.store(syscall(SYS_openat, AT_FDCWD, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
}

// Written with raw system calls, so that the report neither counts nor fails.
__attribute__((destructor)) void write_report()
{
    counting.store(false);
    if (!report_name)
        return;
    char text[16384];
    std::size_t length = 0;
    auto add = [&](const char* format, auto... values) {
        if (length < sizeof text)
            length += static_cast<std::size_t>(snprintf(text + length, sizeof text - length, format, values...));
    };
    for (std::size_t op = 0; op < operation_count; ++op) {
        for (std::size_t c = 0; c < class_count; ++c) {
            if (unsigned long n = calls[op][c].load())
                add("calls %s %s %lu\n", operations[op], file_classes[c].name, n);
            if (unsigned long n = succeeded[op][c].load())
                add("succeeded %s %s %lu\n", operations[op], file_classes[c].name, n);
        }
    }
    for (std::size_t c = 0; c < class_count; ++c) {
        if (unsigned long long n = written[c].load())
            add("written %s %llu\n", file_classes[c].name, n);
        if (open_failed[c].load())
            add("written-after-failed-open %s %llu\n", file_classes[c].name, written_after_failed_open[c].load());
    }
    add("write-back-flags %u\n", write_back_flags.load());
    add("acted %lu\n", acted.load());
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

// A descriptor opened under `name` with `flags`: counted, traced, and given the class of the name.
int opened(std::size_t f, std::size_t file_class, int fd, const char* name, int flags)
{
    if (fd < 0 && counting.load(std::memory_order_acquire))
        open_failed[file_class].store(true);
    remember(fd, file_class);
    remember_name(fd, name);
    trace_call((flags & O_CREAT) != 0 ? "create" : "open", file_class, last_part(name), traced_result(fd));
    return counted(f, file_class, fd);
}

FILE* opened_stream(std::size_t f, std::size_t file_class, FILE* stream, const char* name = nullptr,
                    const char* mode = "r")
{
    if (stream) {
        remember(fileno(stream), file_class);
        if (name)
            remember_name(fileno(stream), name);
        (void)counted(f, file_class, 0);
    }
    if (name)
        trace_call(std::strpbrk(mode, "wa") ? "create" : "open", file_class, last_part(name),
                   stream ? fileno(stream) : -static_cast<long long>(errno));
    return stream;
}

// stdio reads and writes: fail, or pass on.
template <typename R, typename Call>
R stream_call(std::size_t f, FILE* stream, R failure, Call call)
{
    if (fails(f, class_of_stream(stream))) {
        set_stream_error(stream);
        return failure;
    }
    return call();
}

}  // namespace

extern "C" {

// The program's main is started through here, so that counting begins with it.
int __libc_start_main(main_function main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end)
{
    using start_function = int (*)(main_function, int, char**, void (*)(), void (*)(), void (*)(), void*);
    program_main = main;
    auto start = real<start_function>("__libc_start_main");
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
    std::size_t c = class_of_name(name);
    return fails(f, c) ? nullptr : opened_stream(f, c, next<decltype(&fopen)>(f)(name, mode), name, mode);
}

FILE* fopen64(const char* name, const char* mode)
{
    constexpr std::size_t f = id("fopen64");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? nullptr : opened_stream(f, c, next<decltype(&fopen64)>(f)(name, mode), name, mode);
}

FILE* fdopen(int fd, const char* mode) noexcept
{
    constexpr std::size_t f = id("fdopen");
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? nullptr : opened_stream(f, c, next<decltype(&fdopen)>(f)(fd, mode));
}

size_t fread(void* buffer, size_t size, size_t n, FILE* stream)
{
    constexpr std::size_t f = id("fread");
    return stream_call(f, stream, size_t{0}, [&] { return next<decltype(&fread)>(f)(buffer, size, n, stream); });
}

int getc(FILE* stream)
{
    constexpr std::size_t f = id("getc");
    return stream_call(f, stream, EOF, [&] { return next<decltype(&getc)>(f)(stream); });
}

int fgetc(FILE* stream)
{
    constexpr std::size_t f = id("fgetc");
    return stream_call(f, stream, EOF, [&] { return next<decltype(&fgetc)>(f)(stream); });
}

char* fgets(char* text, int size, FILE* stream)
{
    constexpr std::size_t f = id("fgets");
    return stream_call(f, stream, static_cast<char*>(nullptr),
                       [&] { return next<decltype(&fgets)>(f)(text, size, stream); });
}

size_t fwrite(const void* bytes, size_t size, size_t n, FILE* stream)
{
    constexpr std::size_t f = id("fwrite");
    return stream_call(f, stream, size_t{0}, [&] { return next<decltype(&fwrite)>(f)(bytes, size, n, stream); });
}

int fputs(const char* text, FILE* stream)
{
    constexpr std::size_t f = id("fputs");
    return stream_call(f, stream, EOF, [&] { return next<decltype(&fputs)>(f)(text, stream); });
}

int fputc(int c, FILE* stream)
{
    constexpr std::size_t f = id("fputc");
    return stream_call(f, stream, EOF, [&] { return next<decltype(&fputc)>(f)(c, stream); });
}

int putc(int c, FILE* stream)
{
    constexpr std::size_t f = id("putc");
    return stream_call(f, stream, EOF, [&] { return next<decltype(&putc)>(f)(c, stream); });
}

int fflush(FILE* stream)
{
    constexpr std::size_t f = id("fflush");
    if (fails(f, class_of_stream(stream))) {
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
    std::size_t c = class_of_stream(stream);
    forget(fileno(stream));
    if (fails(f, c)) {
        int error = errno;
        __fpurge(stream);
        (void)next<decltype(&fclose)>(f)(stream);
        errno = error;
        return EOF;
    }
    return counted(f, c, next<decltype(&fclose)>(f)(stream));
}

// Opening, reading, writing

int open(const char* name, int flags, ...)
{
    constexpr std::size_t f = id("open");
    va_list args;
    va_start(args, flags);
    mode_t mode = open_mode(flags, args);
    va_end(args);
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&open)>(f)(name, flags, mode), name, flags);
}

int open64(const char* name, int flags, ...)
{
    constexpr std::size_t f = id("open64");
    va_list args;
    va_start(args, flags);
    mode_t mode = open_mode(flags, args);
    va_end(args);
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&open64)>(f)(name, flags, mode), name, flags);
}

int __open_2(const char* name, int flags)
{
    constexpr std::size_t f = id("__open_2");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&__open_2)>(f)(name, flags), name, flags);
}

int __open64_2(const char* name, int flags)
{
    constexpr std::size_t f = id("__open64_2");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&__open64_2)>(f)(name, flags), name, flags);
}

int openat(int directory, const char* name, int flags, ...)
{
    constexpr std::size_t f = id("openat");
    va_list args;
    va_start(args, flags);
    mode_t mode = open_mode(flags, args);
    va_end(args);
    std::size_t c = class_of_open_at(directory, name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&openat)>(f)(directory, name, flags, mode), name, flags);
}

int openat64(int directory, const char* name, int flags, ...)
{
    constexpr std::size_t f = id("openat64");
    va_list args;
    va_start(args, flags);
    mode_t mode = open_mode(flags, args);
    va_end(args);
    std::size_t c = class_of_open_at(directory, name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&openat64)>(f)(directory, name, flags, mode), name, flags);
}

int __openat_2(int directory, const char* name, int flags)
{
    constexpr std::size_t f = id("__openat_2");
    std::size_t c = class_of_open_at(directory, name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&__openat_2)>(f)(directory, name, flags), name, flags);
}

int __openat64_2(int directory, const char* name, int flags)
{
    constexpr std::size_t f = id("__openat64_2");
    std::size_t c = class_of_open_at(directory, name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&__openat64_2)>(f)(directory, name, flags), name, flags);
}

int creat(const char* name, mode_t mode)
{
    constexpr std::size_t f = id("creat");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&creat)>(f)(name, mode), name, O_CREAT);
}

int creat64(const char* name, mode_t mode)
{
    constexpr std::size_t f = id("creat64");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&creat64)>(f)(name, mode), name, O_CREAT);
}

int mkstemp(char* pattern)
{
    constexpr std::size_t f = id("mkstemp");
    std::size_t c = class_of_name(pattern);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&mkstemp)>(f)(pattern), pattern, O_CREAT);
}

int mkstemp64(char* pattern)
{
    constexpr std::size_t f = id("mkstemp64");
    std::size_t c = class_of_name(pattern);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&mkstemp64)>(f)(pattern), pattern, O_CREAT);
}

int mkostemp(char* pattern, int flags)
{
    constexpr std::size_t f = id("mkostemp");
    std::size_t c = class_of_name(pattern);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&mkostemp)>(f)(pattern, flags), pattern, O_CREAT);
}

int mkostemp64(char* pattern, int flags)
{
    constexpr std::size_t f = id("mkostemp64");
    std::size_t c = class_of_name(pattern);
    return fails(f, c) ? -1 : opened(f, c, next<decltype(&mkostemp64)>(f)(pattern, flags), pattern, O_CREAT);
}

ssize_t read(int fd, void* buffer, size_t n)
{
    constexpr std::size_t f = id("read");
    std::size_t c = class_of_descriptor(fd);
    if (!prepare_read(fd, take(f, c), n))
        return -1;
    ssize_t result = counted(f, c, next<decltype(&read)>(f)(fd, buffer, n));
    if (c != other)
        trace_call("read", c, descriptor_name(fd).name, traced_result(result));
    return result;
}

ssize_t __read_chk(int fd, void* buffer, size_t n, size_t buffer_size)
{
    constexpr std::size_t f = id("__read_chk");
    std::size_t c = class_of_descriptor(fd);
    if (!prepare_read(fd, take(f, c), n))
        return -1;
    return counted(f, c, next<decltype(&__read_chk)>(f)(fd, buffer, n, buffer_size));
}

ssize_t pread(int fd, void* buffer, size_t n, off_t offset)
{
    constexpr std::size_t f = id("pread");
    std::size_t c = class_of_descriptor(fd);
    if (!prepare_read(fd, take(f, c), n))
        return -1;
    return counted(f, c, next<decltype(&pread)>(f)(fd, buffer, n, offset));
}

ssize_t pread64(int fd, void* buffer, size_t n, off64_t offset)
{
    constexpr std::size_t f = id("pread64");
    std::size_t c = class_of_descriptor(fd);
    if (!prepare_read(fd, take(f, c), n))
        return -1;
    return counted(f, c, next<decltype(&pread64)>(f)(fd, buffer, n, offset));
}

ssize_t readv(int fd, const struct iovec* pieces, int count)
{
    constexpr std::size_t f = id("readv");
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&readv)>(f)(fd, pieces, count));
}

ssize_t write(int fd, const void* bytes, size_t n)
{
    constexpr std::size_t f = id("write");
    std::size_t c = class_of_descriptor(fd);
    action a = take(f, c);
    if (a == action::fail)
        return -1;
    if (a == action::short_transfer)
        n = shortened(n);
    ssize_t result = counted_write(f, c, next<decltype(&write)>(f)(fd, bytes, n));
    if (c != other)
        trace_call("write", c, descriptor_name(fd).name, traced_result(result));
    return result;
}

ssize_t pwrite(int fd, const void* bytes, size_t n, off_t offset)
{
    constexpr std::size_t f = id("pwrite");
    std::size_t c = class_of_descriptor(fd);
    action a = take(f, c);
    if (a == action::fail)
        return -1;
    if (a == action::short_transfer)
        n = shortened(n);
    return counted_write(f, c, next<decltype(&pwrite)>(f)(fd, bytes, n, offset));
}

ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t offset)
{
    constexpr std::size_t f = id("pwrite64");
    std::size_t c = class_of_descriptor(fd);
    action a = take(f, c);
    if (a == action::fail)
        return -1;
    if (a == action::short_transfer)
        n = shortened(n);
    return counted_write(f, c, next<decltype(&pwrite64)>(f)(fd, bytes, n, offset));
}

ssize_t writev(int fd, const struct iovec* pieces, int count)
{
    constexpr std::size_t f = id("writev");
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? -1 : counted_write(f, c, next<decltype(&writev)>(f)(fd, pieces, count));
}

// Syncing, closing, locking, truncating

int fsync(int fd)
{
    constexpr std::size_t f = id("fsync");
    std::size_t c = class_of_descriptor(fd);
    if (fails(f, c))
        return -1;
    int result = counted(f, c, next<decltype(&fsync)>(f)(fd));
    trace_call("sync", c, descriptor_name(fd).name, traced_result(result));
    return result;
}

int fdatasync(int fd)
{
    constexpr std::size_t f = id("fdatasync");
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&fdatasync)>(f)(fd));
}

int sync_file_range(int fd, off64_t offset, off64_t n, unsigned int flags)
{
    constexpr std::size_t f = id("sync_file_range");
    std::size_t c = class_of_descriptor(fd);
    if (counting.load(std::memory_order_acquire))
        write_back_flags.fetch_or(flags);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&sync_file_range)>(f)(fd, offset, n, flags));
}

int close(int fd)
{
    constexpr std::size_t f = id("close");
    std::size_t c = class_of_descriptor(fd);
    const descriptor_name name(fd);
    forget(fd);
    if (fails(f, c)) {
        int error = errno;
        (void)next<decltype(&close)>(f)(fd);
        if (c != other)
            trace_call("close", c, name.name, -error);
        errno = error;
        return -1;
    }
    int result = counted(f, c, next<decltype(&close)>(f)(fd));
    if (c != other)
        trace_call("close", c, name.name, traced_result(result));
    return result;
}

int flock(int fd, int operation) noexcept
{
    constexpr std::size_t f = id("flock");
    std::size_t c = class_of_descriptor(fd);
    if (fails(f, c))
        return -1;
    int result = counted(f, c, next<decltype(&flock)>(f)(fd, operation));
    const char* how = (operation & LOCK_UN) != 0 ? "un" : (operation & LOCK_NB) != 0 ? "ex-nb" : "ex";
    trace_call("lock", c, descriptor_name(fd).name, traced_result(result), how);
    return result;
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
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? -1 : counted(f, c, next<int (*)(int, int, void*)>(f)(fd, command, argument));
}

int fcntl64(int fd, int command, ...)
{
    constexpr std::size_t f = id("fcntl64");
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? -1 : counted(f, c, next<int (*)(int, int, void*)>(f)(fd, command, argument));
}

int ftruncate(int fd, off_t length) noexcept
{
    constexpr std::size_t f = id("ftruncate");
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&ftruncate)>(f)(fd, length));
}

int ftruncate64(int fd, off64_t length) noexcept
{
    constexpr std::size_t f = id("ftruncate64");
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&ftruncate64)>(f)(fd, length));
}

// Names: renaming, removing, looking at, listing directories.  A rename is one
// on the class of the name it renames.

int rename(const char* from, const char* to) noexcept
{
    constexpr std::size_t f = id("rename");
    std::size_t c = class_of_name(from);
    if (fails(f, c))
        return -1;
    int result = counted(f, c, next<decltype(&rename)>(f)(from, to));
    trace_call("rename", c, last_part(from), traced_result(result), last_part(to));
    return result;
}

int renameat(int from_directory, const char* from, int to_directory, const char* to) noexcept
{
    constexpr std::size_t f = id("renameat");
    std::size_t c = class_of_name(from);
    if (fails(f, c))
        return -1;
    int result = counted(f, c, next<decltype(&renameat)>(f)(from_directory, from, to_directory, to));
    trace_call("rename", c, last_part(from), traced_result(result), last_part(to));
    return result;
}

int renameat2(int from_directory, const char* from, int to_directory, const char* to, unsigned int flags) noexcept
{
    constexpr std::size_t f = id("renameat2");
    std::size_t c = class_of_name(from);
    return fails(f, c) ? -1
                       : counted(f, c, next<decltype(&renameat2)>(f)(from_directory, from, to_directory, to, flags));
}

int unlink(const char* name) noexcept
{
    constexpr std::size_t f = id("unlink");
    std::size_t c = class_of_name(name);
    if (fails(f, c))
        return -1;
    int result = counted(f, c, next<decltype(&unlink)>(f)(name));
    trace_call("unlink", c, last_part(name), traced_result(result));
    return result;
}

int unlinkat(int directory, const char* name, int flags) noexcept
{
    constexpr std::size_t f = id("unlinkat");
    std::size_t c = class_of_name(name);
    if (fails(f, c))
        return -1;
    int result = counted(f, c, next<decltype(&unlinkat)>(f)(directory, name, flags));
    trace_call("unlink", c, last_part(name), traced_result(result));
    return result;
}

int remove(const char* name) noexcept
{
    constexpr std::size_t f = id("remove");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&remove)>(f)(name));
}

int stat(const char* name, struct stat* status) noexcept
{
    constexpr std::size_t f = id("stat");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&stat)>(f)(name, status));
}

int stat64(const char* name, struct stat64* status) noexcept
{
    constexpr std::size_t f = id("stat64");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&stat64)>(f)(name, status));
}

int lstat(const char* name, struct stat* status) noexcept
{
    constexpr std::size_t f = id("lstat");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&lstat)>(f)(name, status));
}

int lstat64(const char* name, struct stat64* status) noexcept
{
    constexpr std::size_t f = id("lstat64");
    std::size_t c = class_of_name(name);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&lstat64)>(f)(name, status));
}

// fstatat and statx of an empty name with AT_EMPTY_PATH look at the
// descriptor itself: an fstat, counted as one.
int fstatat(int directory, const char* name, struct stat* status, int flags) noexcept
{
    std::size_t f = id((flags & AT_EMPTY_PATH) != 0 && *name == '\0' ? "fstat" : "fstatat");
    std::size_t c = class_at(directory, name, flags);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&fstatat)>(id("fstatat"))(directory, name, status, flags));
}

int fstatat64(int directory, const char* name, struct stat64* status, int flags) noexcept
{
    std::size_t f = id((flags & AT_EMPTY_PATH) != 0 && *name == '\0' ? "fstat" : "fstatat64");
    std::size_t c = class_at(directory, name, flags);
    return fails(f, c) ? -1
                       : counted(f, c, next<decltype(&fstatat64)>(id("fstatat64"))(directory, name, status, flags));
}

int statx(int directory, const char* name, int flags, unsigned int mask, struct statx* status) noexcept
{
    std::size_t f = id((flags & AT_EMPTY_PATH) != 0 && *name == '\0' ? "fstat" : "statx");
    std::size_t c = class_at(directory, name, flags);
    return fails(f, c) ? -1
                       : counted(f, c, next<decltype(&statx)>(id("statx"))(directory, name, flags, mask, status));
}

int fstat(int fd, struct stat* status) noexcept
{
    constexpr std::size_t f = id("fstat");
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&fstat)>(f)(fd, status));
}

int fstat64(int fd, struct stat64* status) noexcept
{
    constexpr std::size_t f = id("fstat64");
    std::size_t c = class_of_descriptor(fd);
    return fails(f, c) ? -1 : counted(f, c, next<decltype(&fstat64)>(f)(fd, status));
}

DIR* opendir(const char* name)
{
    constexpr std::size_t f = id("opendir");
    std::size_t c = class_of_name(name);
    if (fails(f, c))
        return nullptr;
    DIR* directory = next<decltype(&opendir)>(f)(name);
    if (directory) {
        remember(dirfd(directory), c);
        (void)counted(f, c, 0);
    }
    return directory;
}

DIR* fdopendir(int fd)
{
    constexpr std::size_t f = id("fdopendir");
    std::size_t c = class_of_descriptor(fd);
    if (fails(f, c))
        return nullptr;
    DIR* directory = next<decltype(&fdopendir)>(f)(fd);
    if (directory)
        (void)counted(f, c, 0);
    return directory;
}

struct dirent* readdir(DIR* directory)
{
    constexpr std::size_t f = id("readdir");
    std::size_t c = class_of_directory(directory);
    return fails(f, c) ? nullptr : next<decltype(&readdir)>(f)(directory);
}

struct dirent64* readdir64(DIR* directory)
{
    constexpr std::size_t f = id("readdir64");
    std::size_t c = class_of_directory(directory);
    return fails(f, c) ? nullptr : next<decltype(&readdir64)>(f)(directory);
}

int closedir(DIR* directory)
{
    constexpr std::size_t f = id("closedir");
    std::size_t c = class_of_directory(directory);
    forget(dirfd(directory));
    if (fails(f, c)) {
        int error = errno;
        (void)next<decltype(&closedir)>(f)(directory);
        errno = error;
        return -1;
    }
    return counted(f, c, next<decltype(&closedir)>(f)(directory));
}

// Signals, mutexes and the system log: traced, never failed or counted.

int sigwait(const sigset_t* set, int* taken)
{
    static auto next = real<int (*)(const sigset_t*, int*)>("sigwait");
    int result = next(set, taken);
    if (result == 0 && counting.load()) {
        is_signal_thread = true;
        claim_ahead = true;
        trace_now("signal", *taken);
    }
    return result;
}

// The first mutex lock of the signal thread after its sigwait: the end of
// the run is claimed (run_end.h) by then.
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    static auto next = real<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    if (claim_ahead) {
        claim_ahead = false;
        trace_now("claim", 0);
        signal_claimed.store(true);
        if (signal_sent.load() && !wait_for_end)
            wait_until([] { return sender_stopped.load(); });
    }
    return next(mutex);
}

// A variable taken out of the environment: the date is read, TZ unset,
// before any thread can read the environment (pthread_create, below).
int unsetenv(const char* name) noexcept
{
    static auto next = real<int (*)(const char*)>("unsetenv");
    int result = next(name);
    trace_now("unsetenv", result, name);
    return result;
}

// The run joins its workers: it has stopped every later kind by then.
int pthread_join(pthread_t thread, void** result)
{
    static auto next = real<int (*)(pthread_t, void**)>("pthread_join");
    trace_now("join", 0);
    return next(thread, result);
}

// How the programs wait for ever, for the process to be ended by another thread.
int pause()
{
    static auto next = real<int (*)()>("pause");
    if (counting.load()) {
        trace_now("sleep", 0);
        if (is_sender)
            sender_stopped.store(true);
        if (is_signal_thread)
            signal_gave_up.store(true);
    }
    return next();
}

}  // extern "C"

namespace {

// The sockets connected to the system log.
std::atomic<bool> log_sockets[descriptors_known];

bool names_log_socket(const sockaddr* address, socklen_t length)
{
    if (!address || length <= static_cast<socklen_t>(sizeof(sa_family_t)) || address->sa_family != AF_UNIX)
        return false;
    return std::strcmp(reinterpret_cast<const sockaddr_un*>(address)->sun_path, "/dev/log") == 0;
}

// A message to the system log, "<PRI>Mmm dd hh:mm:ss IDENT[PID]: LINE": its line.
void trace_send(const void* bytes, size_t length)
{
    char message[1024];
    size_t n = length < sizeof message - 1 ? length : sizeof message - 1;
    std::memcpy(message, bytes, n);
    message[n] = '\0';
    for (size_t i = 0; i < n; ++i)
        if (message[i] == '\n' || message[i] == '\r')
            message[i] = ' ';
    const char* line = std::strstr(message, "]: ");
    trace_now("send", static_cast<long long>(length), line ? line + 3 : message);
}

}  // namespace

extern "C" {

int connect(int fd, const sockaddr* address, socklen_t length)
{
    static auto next = real<int (*)(int, const sockaddr*, socklen_t)>("connect");
    if (fd >= 0 && fd < descriptors_known)
        log_sockets[fd].store(names_log_socket(address, length));
    return next(fd, address, length);
}

ssize_t send(int fd, const void* bytes, size_t length, int flags)
{
    static auto next = real<ssize_t (*)(int, const void*, size_t, int)>("send");
    if (fd >= 0 && fd < descriptors_known && log_sockets[fd].load())
        trace_send(bytes, length);
    return next(fd, bytes, length, flags);
}

ssize_t sendto(int fd, const void* bytes, size_t length, int flags, const sockaddr* address, socklen_t address_length)
{
    static auto next = real<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    if ((fd >= 0 && fd < descriptors_known && log_sockets[fd].load()) || names_log_socket(address, address_length))
        trace_send(bytes, length);
    return next(fd, bytes, length, flags, address, address_length);
}

// Threads

// Fails as pthread_create does: the error number returned, errno untouched.
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) noexcept
{
    constexpr std::size_t f = id("pthread_create");
    int error = errno;
    if (fails(f, other)) {
        int failure = errno;
        errno = error;
        return failure;
    }
    int result = next<decltype(&pthread_create)>(f)(thread, attributes, start, argument);
    if (result == 0)
        (void)counted(f, other, 0);
    trace_now("thread", result);
    return result;
}

}  // extern "C"
