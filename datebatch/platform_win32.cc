// The platform layer of envdate on Windows.
//
// ENVS2.BAT is replaced, never rewritten in place: the new lines go to a file
// of their own beside it (ENVnnnn.TMP, made by GetTempFileName), which is
// written, flushed and closed, and then moved over ENVS2.BAT with write-through,
// so that a batch job finds the old lines or the new ones, never a mix.  A
// failure before the move removes the new file.
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

bool replace_file(const char* name, const char* text, std::size_t length)
{
    // The new file goes into the directory of `name`.
    const char* slash = std::strrchr(name, '\\');
    if (const char* forward = std::strrchr(name, '/'); forward && (!slash || forward > slash))
        slash = forward;
    char directory[MAX_PATH] = ".";
    if (slash) {
        std::size_t n = static_cast<std::size_t>(slash - name + 1);
        if (n >= sizeof directory)
            return false;
        std::memcpy(directory, name, n);
        directory[n] = '\0';
    }
    char temporary[MAX_PATH];
    if (GetTempFileNameA(directory, "ENV", 0, temporary) == 0)
        return false;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    DWORD written = 0;
    ok = ok && WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) != 0 && written == length &&
         FlushFileBuffers(file) != 0;
    if (file != INVALID_HANDLE_VALUE)
        ok = CloseHandle(file) != 0 && ok;
    ok = ok && MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        (void)DeleteFileA(temporary);  // nothing of it is in place
    return ok;
}

void ignore_file_size_signal()
{
    // Windows has no file size signal.
}

bool read_local_calendar_date(int& day, int& month, int& full_year)
{
    // The date is that of the system's own time zone, not of a TZ in the environment.
    _putenv("TZ=");
    _tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_s(&local, &now) != 0)
        return false;
    day = local.tm_mday;
    month = local.tm_mon + 1;
    full_year = local.tm_year + 1900;
    return true;
}
