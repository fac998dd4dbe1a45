// Acts at the moment a run renames one temporary report file, as another user
// or a signal could: TABRIK_RENAME_HOOK names the file (e.g. "OUTD.$$1") and
// TABRIK_RENAME_ACT what happens: "symlink", "fifo" or "file" puts that in
// its place just before the rename; "linked-symlink" puts there a symbolic
// link to a hard link of the very file written, which only a look that
// follows the link takes for that file; "signal" sends SIGTERM just after it,
// then gives the signal time to act before the second rename.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "preload.h"

namespace {

bool is_hooked(const char* name)
{
    const char* hooked = std::getenv("TABRIK_RENAME_HOOK");
    const char* base = std::strrchr(name, '/');
    return hooked && std::strcmp(base ? base + 1 : name, hooked) == 0;
}

const char* act()
{
    const char* a = std::getenv("TABRIK_RENAME_ACT");
    return a ? a : "";
}

void replace(int directory, const char* name)
{
    if (!std::strcmp(act(), "signal"))
        return;
    if (!std::strcmp(act(), "linked-symlink")) {
        char linked[256];
        std::snprintf(linked, sizeof linked, "%s.linked", name);
        (void)linkat(directory, name, directory, linked, 0);
        (void)unlinkat(directory, name, 0);
        (void)symlinkat(linked, directory, name);
        return;
    }
    (void)unlinkat(directory, name, 0);
    if (!std::strcmp(act(), "symlink"))
        (void)symlinkat("/etc/passwd", directory, name);
    else if (!std::strcmp(act(), "fifo"))
        (void)mkfifoat(directory, name, 0666);
    else if (!std::strcmp(act(), "file")) {
        int fd = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            (void)write(fd, "planted", 7);
            (void)close(fd);
        }
    }
}

void after(int result)
{
    if (result == 0 && !std::strcmp(act(), "signal")) {
        (void)kill(getpid(), SIGTERM);
        timespec pause{0, 300 * 1000 * 1000};
        (void)nanosleep(&pause, nullptr);
    }
}

}  // namespace

extern "C" int renameat(int from_directory, const char* from, int to_directory, const char* to)
{
    static auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    bool hooked = is_hooked(from);
    if (hooked)
        replace(from_directory, from);
    int result = next(from_directory, from, to_directory, to);
    if (hooked)
        after(result);
    return result;
}

extern "C" int rename(const char* from, const char* to)
{
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}
