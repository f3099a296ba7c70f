#include "allocation_cap.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> cap{std::numeric_limits<std::size_t>::max()};

}  // namespace

namespace corvena::test {

AllocationCap::AllocationCap(std::size_t bytes) {
    cap = bytes;
}

AllocationCap::~AllocationCap() {
    cap = std::numeric_limits<std::size_t>::max();
}

}  // namespace corvena::test

// Every form that pairs with the plain delete is replaced, so that what is
// allocated here is freed here (the sanitizers check the pairing); the
// aligned forms stay the library's, freed by its own.
void* operator new(std::size_t size) {
    if (size > cap.load(std::memory_order_relaxed)) throw std::bad_alloc();
    for (;;) {
        if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
