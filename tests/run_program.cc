#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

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

// Starts the program with its standard output and error on `output`.
pid_t start(const std::string& program, const std::string& directory, const program_setup& setup, int output)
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

    int closed_pipe[2] = {-1, -1};
    if (setup.output_closed && pipe(closed_pipe) != 0)
        return -1;
    pid_t pid = fork();
    if (pid != 0) {
        if (setup.output_closed) {
            close(closed_pipe[0]);
            close(closed_pipe[1]);
        }
        return pid;
    }
    if (chdir(directory.c_str()) != 0)
        _exit(127);
    if (drop_root && (setgroups(0, nullptr) != 0 || setgid(unprivileged_group) != 0 ||
                      setuid(unprivileged_user) != 0))
        _exit(127);
    if (setup.file_size_limit >= 0) {
        // A full disk.  SIGXFSZ keeps its default action, which ends a program
        // that does not ignore it itself, as under `ulimit -f`.
        rlimit limit{static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};
        if (signal(SIGXFSZ, SIG_DFL) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
    }
    if (setup.hangup_ignored && signal(SIGHUP, SIG_IGN) == SIG_ERR)
        _exit(127);
    if (setup.umask >= 0)
        umask(static_cast<mode_t>(setup.umask));
    alarm(setup.time_limit);
    dup2(output, 1);
    dup2(output, 2);
    close(output);
    if (setup.output_closed) {
        close(closed_pipe[0]);
        dup2(closed_pipe[1], 1);
        close(closed_pipe[1]);
    }
    std::vector<char*> cargv, cenv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    execve(path.c_str(), cargv.data(), cenv.data());
    _exit(127);
}

}  // namespace

program_result run_program(const std::string& program, const std::string& directory, const program_setup& setup)
{
    // The output goes outside the directory, which the test inspects file by file.
    std::string output_name = temporary_name("tabrik-output-XXXXXX");
    program_result result;
    int out = mkstemp(output_name.data());
    if (out < 0)
        return result;
    pid_t pid = start(program, directory, setup, out);
    close(out);
    if (pid > 0)
        result.status = wait_program(pid);
    std::ifstream in(output_name, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(output_name.c_str());
    return result;
}

pid_t start_program(const std::string& program, const std::string& directory, const program_setup& setup)
{
    int null = open("/dev/null", O_WRONLY);
    pid_t pid = start(program, directory, setup, null);
    close(null);
    return pid;
}

int wait_program(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

bool has_ended(pid_t pid)
{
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
