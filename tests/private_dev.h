// A /dev of a test's own for the programs it runs: a directory that a run
// sees as its /dev, through a mount namespace of its own, so that a test can
// put there what the programs look for (a log daemon's socket, a source of
// random bytes) without touching the machine's.
#ifndef TABRIK_PRIVATE_DEV_H
#define TABRIK_PRIVATE_DEV_H

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "temporary_directory.h"

struct private_dev {
    temporary_directory root;
    std::string dev = root / "dev";

    private_dev()
    {
        // libfaketime keeps its state in /dev/shm, which the run must still see.
        std::filesystem::create_directories(dev + "/shm");
        std::filesystem::permissions(root.path, std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
        (void)mknod((dev + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3));
    }

    /// Whether a mount namespace can be made here: as root, and not in a
    /// container that withholds it.
    static bool possible()
    {
        if (geteuid() != 0)
            return false;
        temporary_directory probe;
        return run_program("/usr/bin/unshare", probe.path, program_setup(0, {"--mount", "/bin/true"})).status == 0;
    }

    /// Runs `program` in `directory` with `dev` as its /dev and waits for it
    /// as wait_program does; its exit status, its process id in `pid`
    /// (unshare and the shell exec it in turn, so it keeps theirs).
    int run(const std::string& program, const std::string& directory, program_setup setup, pid_t& pid) const
    {
        std::vector<std::string> args = {
            "--mount", "/bin/sh", "-c",
            "mount --bind /dev/shm \"$0/shm\" && mount --rbind \"$0\" /dev && exec \"$@\"", dev, program};
        args.insert(args.end(), setup.args.begin(), setup.args.end());
        setup.args = args;
        pid = start_program("/usr/bin/unshare", directory, setup);
        return pid > 0 ? wait_program(pid) : -1;
    }
};

#endif
