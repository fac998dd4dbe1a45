// Replacing the batch file on Windows.
//
// ENVS2.BAT is replaced, never rewritten in place: the new lines go to a file
// of their own beside it (ENVnnnn.TMP, made by GetTempFileName), which is
// written, flushed and closed, and then moved over ENVS2.BAT with write-through,
// so that a batch job finds the old lines or the new ones, never a mix.  A
// failure before the move removes the new file.
#include "replace_file.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "messages.h"
#include "pathnames.h"
#include "windows_error.h"

batch_failure replace_file(const char* name, const char* text, std::size_t length)
{
    // The new file goes into the directory of `name`.
    const char* slash = std::strrchr(name, '\\');
    if (const char* forward = std::strrchr(name, '/'); forward && (!slash || forward > slash))
        slash = forward;
    char directory[MAX_PATH] = ".";
    if (slash) {
        std::size_t n = static_cast<std::size_t>(slash - name + 1);
        if (n >= sizeof directory)
            return {step_open_directory, ENAMETOOLONG};
        std::memcpy(directory, name, n);
        directory[n] = '\0';
    }
    char temporary[MAX_PATH];
    if (GetTempFileNameA(directory, temporary_prefix, 0, temporary) == 0)
        return {step_create, error_number(GetLastError())};
    batch_failure f;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE)
        f = {step_create, error_number(GetLastError())};
    else if (WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) == 0 || written != length)
        f = {step_write, error_number(GetLastError())};
    else if (FlushFileBuffers(file) == 0)
        f = {step_sync, error_number(GetLastError())};
    if (file != INVALID_HANDLE_VALUE && CloseHandle(file) == 0 && !f)
        f = {step_close, error_number(GetLastError())};
    if (!f && MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        f = {step_replace, error_number(GetLastError())};
    if (f)
        (void)DeleteFileA(temporary);  // nothing of it is in place
    return f;
}
