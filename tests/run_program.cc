#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

// Starts the program with its standard output and error on `output`.
pid_t start(const std::string& program, const std::string& directory, const program_setup& setup, int output)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TZ=", 3) != 0 && std::strncmp(*e, "FAKETIME", 8) != 0 &&
            std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
            env.emplace_back(*e);
    }
    std::string preload = "LD_PRELOAD=" FAKETIME_LIBRARY;
    for (const std::string& library : setup.preloads)
        preload += ":" + library;
    env.push_back(preload);
    env.emplace_back("FAKETIME=@" + std::to_string(static_cast<long long>(setup.now)));
    // Epoch seconds do not depend on the time zone in which libfaketime parses them.
    env.emplace_back("FAKETIME_FMT=%s");
    // libfaketime comes before the sanitizer runtime in a sanitized build.
    env.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0:halt_on_error=1:detect_leaks=1");
    env.insert(env.end(), setup.environment.begin(), setup.environment.end());

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), setup.args.begin(), setup.args.end());

    pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(directory.c_str()) != 0)
        _exit(127);
    if (setup.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(127);
    dup2(output, 1);
    dup2(output, 2);
    close(output);
    std::vector<char*> cargv, cenv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    execve(program.c_str(), cargv.data(), cenv.data());
    _exit(127);
}

}  // namespace

program_result run_program(const std::string& program, const std::string& directory, const program_setup& setup)
{
    // The output goes outside the directory, which the test inspects file by file.
    std::string output_name = "/tmp/tabrik-output-XXXXXX";
    program_result result;
    int out = mkstemp(output_name.data());
    if (out < 0)
        return result;
    pid_t pid = start(program, directory, setup, out);
    close(out);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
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

std::time_t noon_utc(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return timegm(&t);
}
