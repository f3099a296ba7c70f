// setenv, unsetenv and tzset for tests that change the environment, on
// Windows too (whose C library names them _putenv_s and _tzset).
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace corvena::test {

inline void set_environment(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void unset_environment(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

inline void reread_time_zone() {
#ifdef _WIN32
    ::_tzset();
#else
    ::tzset();
#endif
}

}  // namespace corvena::test
