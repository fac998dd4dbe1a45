#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory, std::time_t now,
                           const std::vector<std::string>& environment)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TZ=", 3) != 0 && std::strncmp(*e, "FAKETIME", 8) != 0)
            env.emplace_back(*e);
    }
    // Epoch seconds do not depend on the time zone in which libfaketime parses them.
    env.emplace_back("FAKETIME_FMT=%s");
    env.insert(env.end(), environment.begin(), environment.end());

    std::vector<std::string> argv{"faketime", "-f", "@" + std::to_string(static_cast<long long>(now)), program};
    argv.insert(argv.end(), args.begin(), args.end());

    // The output goes outside the directory, which the test inspects file by file.
    std::string output_name = "/tmp/tabrik-output-XXXXXX";
    program_result result;
    int out = mkstemp(output_name.data());
    if (out < 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(127);
        dup2(out, 1);
        dup2(out, 2);
        close(out);
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        execvpe("faketime", cargv.data(), cenv.data());
        _exit(127);
    }
    close(out);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return result;
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    std::ifstream in(output_name, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(output_name.c_str());
    return result;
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
