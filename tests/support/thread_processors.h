// The processors the calling thread may run on, as the system says them:
// what a test sees of a thread's binding from outside the program's code.
#pragma once

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace corvena::test {

inline std::vector<int> calling_thread_processors() {
    std::vector<int> processors;
#ifdef _WIN32
    // Windows has no reading of a thread's mask: setting one gives back the
    // one before, which is then put back.
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return processors;
    const DWORD_PTR mask = ::SetThreadAffinityMask(::GetCurrentThread(), process);
    ::SetThreadAffinityMask(::GetCurrentThread(), mask);
    for (int bit = 0; bit < static_cast<int>(sizeof mask * 8); ++bit)
        if (mask & (static_cast<DWORD_PTR>(1) << bit)) processors.push_back(bit);
#else
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
#endif
    return processors;
}

}  // namespace corvena::test
