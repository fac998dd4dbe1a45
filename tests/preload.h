// What the libraries that the tests preload into the programs
// (tests/*_preload.cc) have in common: the next definition of a function
// they stand in front of, and what their environment asks of them.
//
// Each library is a shared object of its own, and each must use its own copy
// of these: everything here has internal linkage.  A copy of external linkage
// would be exported, the first library loaded would answer the others' calls
// of it, and their dlsym(RTLD_NEXT) would then look past the wrong library.
// Nothing here allocates: a library may stand in front of malloc itself.
#ifndef TABRIK_PRELOAD_H
#define TABRIK_PRELOAD_H

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace {

/// The next definition of the function `name` after this library's own
/// (libfaketime's, a sanitizer runtime's or the C library's), looked up anew.
template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

/// The next definition of the function `name`, kept in `found` from its
/// first lookup on: a library's table of the functions it defines has one
/// such place for each.
template <typename F>
F next_definition(std::atomic<void*>& found, const char* name)
{
    void* definition = found.load(std::memory_order_acquire);
    if (!definition) {
        definition = dlsym(RTLD_NEXT, name);
        found.store(definition, std::memory_order_release);
    }
    return reinterpret_cast<F>(definition);
}

/// The decimal number in the environment variable `name`, or `otherwise` when it is unset.
inline long long environment_number(const char* name, long long otherwise)
{
    const char* text = std::getenv(name);
    return text ? std::strtoll(text, nullptr, 10) : otherwise;
}

/// The same for a count, which may be as large as an unsigned long.
inline unsigned long environment_count(const char* name, unsigned long otherwise)
{
    const char* text = std::getenv(name);
    return text ? std::strtoul(text, nullptr, 10) : otherwise;
}

/// The text of the environment variable `name`; nullptr when it is unset or empty.
inline const char* environment_text(const char* name)
{
    const char* text = std::getenv(name);
    return text && *text ? text : nullptr;
}

}  // namespace

#endif
