// What the tests of the line formatters share: each argument as printf takes
// it, and random arguments with their longest texts among them.
#ifndef TABRIK_LINE_FORMAT_TEST_H
#define TABRIK_LINE_FORMAT_TEST_H

#include <cstdint>
#include <random>
#include <string>

// Argument kinds as printf takes them: "%d" an int, "%u" an unsigned, "%lu" an
// unsigned long, each from the same 32-bit value.
struct as_int { std::int32_t value; };
struct as_unsigned { std::int32_t value; };
struct as_unsigned_long { std::int32_t value; };

inline int printf_arg(as_int a) { return a.value; }
inline unsigned printf_arg(as_unsigned a) { return static_cast<std::uint32_t>(a.value); }
inline unsigned long printf_arg(as_unsigned_long a) { return static_cast<std::uint32_t>(a.value); }
inline const char* printf_arg(const std::string& s) { return s.c_str(); }

struct random_arguments {
    std::mt19937 engine{20261218};
    bool longest = false;  // every argument at its longest text instead

    std::int32_t number()
    {
        // As "%d" and as "%u" alike, no 32-bit value has a longer text.
        if (longest)
            return INT32_MIN;
        switch (engine() % 6) {
        case 0:
            return static_cast<std::int32_t>(engine() % 10);
        case 1:
            return static_cast<std::int32_t>(engine() % 100000);
        case 2:
            return -static_cast<std::int32_t>(engine() % 1000);
        case 3:
            return static_cast<std::int32_t>(engine());
        case 4:
            return engine() % 2 ? INT32_MIN : INT32_MAX;
        default:
            return static_cast<std::int32_t>(engine() % 2) - 1;
        }
    }
    as_int d() { return {number()}; }
    as_unsigned u() { return {number()}; }
    as_unsigned_long lu() { return {number()}; }
    std::string text()
    {
        static const std::size_t lengths[] = {0, 1, 22, 23, 28, 29, 31, 41, 120};
        std::string t(longest ? 120 : lengths[engine() % (sizeof lengths / sizeof lengths[0])], ' ');
        for (char& c : t)
            c = static_cast<char>(1 + engine() % 255);
        return t;
    }
};

#endif
