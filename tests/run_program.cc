// Implementation details: the test process may have threads of its own (one
// that flips a directory, say, allocating as it goes), and a child forked from
// a threaded process may hold a lock that another thread held at the fork, the
// allocator's among them.  So every string and array the program needs is
// built before the fork, and the child calls only async-signal-safe functions
// until execve.  The parent keeps a pidfd of each started program and its
// deadline: waiting polls the pidfd until the deadline and then kills the
// program with SIGKILL, which no program can block (a timer of the child's own
// would be in the program's hands).  The program's standard output and error
// go to an unlinked temporary file, which is read once it has ended, so that a
// sanitizer's report fails the test whatever the row looks at.
#include "run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// A name in the suite's temporary directory (TMPDIR, else /tmp), for mkstemp and mkdtemp.
std::string temporary_name(const char* pattern)
{
    return (std::filesystem::temp_directory_path() / pattern).string();
}

// A copy of `program` that another user can reach, whatever the mode of the
// directories above the build (a checkout in root's home, or in a mktemp -d);
// the temporary directory must let others in, as /tmp and run-tests' own do.
std::string reachable_copy(const std::string& program)
{
    static std::map<std::string, std::string> copies;
    auto found = copies.find(program);
    if (found != copies.end())
        return found->second;
    std::string directory = temporary_name("tabrik-program-XXXXXX");
    if (!mkdtemp(directory.data()) || chmod(directory.c_str(), 0755) != 0)
        std::abort();
    std::string copy = directory + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    if (chmod(copy.c_str(), 0755) != 0)
        std::abort();
    // Removed with the test process; a leftover in /tmp holds nothing of value.
    std::atexit([] {
        std::error_code ignored;
        for (const auto& entry : copies)
            std::filesystem::remove_all(std::filesystem::path(entry.second).parent_path(), ignored);
    });
    return copies[program] = copy;
}

// A descriptor of the test's own, closed with its owner.
struct owned_fd {
    int fd = -1;

    explicit owned_fd(int fd_ = -1) : fd(fd_) {}
    owned_fd(const owned_fd&) = delete;
    owned_fd& operator=(const owned_fd&) = delete;
    owned_fd(owned_fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    owned_fd& operator=(owned_fd&& other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    ~owned_fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

using steady = std::chrono::steady_clock;

// A program started and not yet reaped.
struct started_program {
    std::string name;  // of the program, for the messages
    owned_fd pidfd;    // readable once the program has ended
    owned_fd output;   // its standard output and error, unlinked
    steady::time_point deadline;
    unsigned time_limit = 0;
    bool killed = false;  // at the time limit
};

// The programs started and not yet reaped, by process id.  Those a test left
// behind (it stopped at a failed assertion) are killed when the test process
// ends, so that none runs on.
struct started_programs {
    std::map<pid_t, started_program> by_pid;

    ~started_programs()
    {
        for (auto& [pid, started] : by_pid) {
            kill(pid, SIGKILL);
            (void)waitpid(pid, nullptr, 0);
        }
    }
};

started_programs started;

// The marks with which AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer
// and ThreadSanitizer begin a report.
const char* const sanitizer_marks[] = {
    "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "ERROR: UndefinedBehaviorSanitizer",
    "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer",
};

// Kills `started` with SIGKILL once it is past its deadline, and fails the test once.
void kill_at_time_limit(pid_t pid, started_program& started)
{
    if (started.killed || steady::now() < started.deadline)
        return;
    kill(pid, SIGKILL);
    started.killed = true;
    ADD_FAILURE() << started.name << " (process " << pid << ") still ran at its time limit of "
                  << started.time_limit << " s: killed with SIGKILL";
}

// Everything written to `fd` from its start.
std::string read_all(int fd)
{
    std::string text;
    char piece[4096];
    for (off_t at = 0;;) {
        ssize_t n = pread(fd, piece, sizeof piece, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(piece, static_cast<std::size_t>(n));
        at += n;
    }
}

// Waits for the started program `pid` until its deadline, then kills it, and
// reaps it; its status as wait_program's, its output in `output`.
int finish(pid_t pid, std::string& output, int* ended_by = nullptr)
{
    if (pid <= 0)
        return -1;  // not started: a wait would take any child
    auto found = started.by_pid.find(pid);
    if (found == started.by_pid.end()) {
        // A child that the test forked itself.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    started_program& program = found->second;
    for (;;) {
        pollfd ended{program.pidfd.fd, POLLIN, 0};
        int wait_ms = -1;  // SIGKILL ends it
        if (!program.killed) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(program.deadline - steady::now()).count();
            wait_ms = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
        }
        int ready = poll(&ended, 1, wait_ms);
        if (ready > 0)
            break;
        if (ready < 0 && errno != EINTR) {
            ADD_FAILURE() << "cannot wait for " << program.name << ": " << std::strerror(errno);
            break;
        }
        kill_at_time_limit(pid, program);
    }
    int status = 0;
    int reaped;
    while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    output = read_all(program.output.fd);
    for (const char* mark : sanitizer_marks) {
        if (output.find(mark) != std::string::npos) {
            ADD_FAILURE() << program.name << " printed a sanitizer's report:\n" << output;
            break;
        }
    }
    started.by_pid.erase(found);
    if (ended_by)
        *ended_by = reaped == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return reaped == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program with its standard output and error on `output`, which it owns from then on.
pid_t start(const std::string& program, const std::string& directory, const program_setup& setup, owned_fd output)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TZ=", 3) != 0 && std::strncmp(*e, "FAKETIME", 8) != 0 &&
            std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "TSAN_OPTIONS=", 13) != 0)
            env.emplace_back(*e);
    }
    bool drop_root = setup.unprivileged && geteuid() == 0;
    // Libraries of the build, like the program, may lie where another user cannot reach them.
    std::string preload = "LD_PRELOAD=" FAKETIME_LIBRARY;
    for (const std::string& library : setup.preloads)
        preload += ":" + (drop_root ? reachable_copy(library) : library);
    env.push_back(preload);
    env.emplace_back("FAKETIME=@" + std::to_string(static_cast<long long>(setup.now)));
    // Epoch seconds do not depend on the time zone in which libfaketime parses them.
    env.emplace_back("FAKETIME_FMT=%s");
    // libfaketime comes before the sanitizer runtime in a sanitized build.
    env.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0:halt_on_error=1:detect_leaks=1");
    // A run ended by a signal exits from its signal thread without joining the
    // workers, some of which may have finished: that is no leak of a thread.
    const char* tsan_options = std::getenv("TSAN_OPTIONS");
    env.push_back(std::string("TSAN_OPTIONS=") + (tsan_options ? std::string(tsan_options) + ":" : "") +
                  "report_thread_leaks=0");
    env.insert(env.end(), setup.environment.begin(), setup.environment.end());

    const std::string path = drop_root ? reachable_copy(program) : program;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), setup.args.begin(), setup.args.end());
    // The arrays execve takes, complete before the fork: the child may not allocate.
    std::vector<char*> cargv, cenv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const rlimit file_size{static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};
    const mode_t mask = static_cast<mode_t>(setup.umask);

    int closed_pipe[2] = {-1, -1};
    if (setup.output_closed && pipe2(closed_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe for " << program << ": " << std::strerror(errno);
        return -1;
    }
    owned_fd closed_reader(closed_pipe[0]), closed_writer(closed_pipe[1]);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to execve.
        // A process group of its own: when whatever started the suite goes
        // and leaves the suite's group orphaned, the kernel sends SIGHUP to
        // each stopped member of that group, and a run that a row has
        // stopped on purpose would be ended by it.
        if (setpgid(0, 0) != 0 || chdir(directory.c_str()) != 0)
            _exit(127);
        if (drop_root && (setgroups(0, nullptr) != 0 || setgid(unprivileged_group) != 0 ||
                          setuid(unprivileged_user) != 0))
            _exit(127);
        if (setup.file_size_limit >= 0) {
            // A full disk.  SIGXFSZ keeps its default action, which ends a program
            // that does not ignore it itself, as under `ulimit -f`.
            if (signal(SIGXFSZ, SIG_DFL) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &file_size) != 0)
                _exit(127);
        }
        if (setup.hangup_ignored && signal(SIGHUP, SIG_IGN) == SIG_ERR)
            _exit(127);
        if (setup.umask >= 0)
            umask(mask);
        // dup2 clears close-on-exec on the copies; the originals close at execve.
        if (dup2(output.fd, 1) < 0 || dup2(output.fd, 2) < 0)
            _exit(127);
        if (setup.output_closed && dup2(closed_pipe[1], 1) < 0)
            _exit(127);
        execve(path.c_str(), cargv.data(), cenv.data());
        _exit(127);
    }
    owned_fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd.fd < 0) {
        ADD_FAILURE() << "cannot watch " << program << ": pidfd_open: " << std::strerror(errno);
        kill(pid, SIGKILL);
        (void)waitpid(pid, nullptr, 0);
        return -1;
    }
    started_program& entry = started.by_pid[pid];
    entry.name = std::filesystem::path(program).filename().string();
    entry.pidfd = std::move(pidfd);
    entry.output = std::move(output);
    entry.deadline = steady::now() + std::chrono::seconds(setup.time_limit);
    entry.time_limit = setup.time_limit;
    return pid;
}

// A file for a program's output outside its directory, which the test inspects
// file by file; unlinked at once, so that nothing is left whatever happens.
owned_fd output_file()
{
    std::string name = temporary_name("tabrik-output-XXXXXX");
    owned_fd out(mkostemp(name.data(), O_CLOEXEC));
    if (out.fd < 0)
        ADD_FAILURE() << "cannot create " << name << ": " << std::strerror(errno);
    else
        unlink(name.c_str());
    return out;
}

}  // namespace

program_result run_program(const std::string& program, const std::string& directory, const program_setup& setup)
{
    program_result result;
    owned_fd out = output_file();
    if (out.fd < 0)
        return result;
    pid_t pid = start(program, directory, setup, std::move(out));
    if (pid > 0)
        result.status = finish(pid, result.output);
    return result;
}

pid_t start_program(const std::string& program, const std::string& directory, const program_setup& setup)
{
    owned_fd out = output_file();
    if (out.fd < 0)
        return -1;
    return start(program, directory, setup, std::move(out));
}

int wait_program(pid_t pid)
{
    std::string ignored;
    return finish(pid, ignored);
}

int wait_program_for_signal(pid_t pid)
{
    std::string ignored;
    int ended_by = 0;
    (void)finish(pid, ignored, &ended_by);
    return ended_by;
}

bool has_ended(pid_t pid)
{
    auto found = started.by_pid.find(pid);
    if (found != started.by_pid.end())
        kill_at_time_limit(pid, found->second);
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

std::time_t noon_utc(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return timegm(&t);
}
