// A machine short of memory, for the code that must live through one: while
// an AllocationCap lives, any single allocation through operator new of
// more than its bytes fails (std::bad_alloc; the nothrow forms give null),
// in every thread. Linked into a test program with allocation_cap.cpp,
// which replaces the global operator new and delete of that program.
#pragma once

#include <cstddef>

namespace corvena::test {

class AllocationCap {
  public:
    explicit AllocationCap(std::size_t bytes);
    ~AllocationCap();
    AllocationCap(const AllocationCap&) = delete;
    AllocationCap& operator=(const AllocationCap&) = delete;
};

}  // namespace corvena::test
