/*
 * Holds one process-wide pointer to the planted fault, published by the constructor and withdrawn
 * by the destructor. The two static checks load it, let the request through unless kind and path
 * match, and only then lock the fault to count.
 */
#include "write_fault.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace corvena {

namespace {

std::atomic<WriteFault*> planted{nullptr};

}  // namespace

WriteFault::WriteFault(std::string path_part, FaultAt at, std::size_t bytes_before_failure)
    : path_part_(std::move(path_part)), at_(at), bytes_left_(bytes_before_failure) {
    WriteFault* none = nullptr;
    // Only a null pointer is exchanged. A constructor that throws runs no destructor, so the first
    // fault stays planted.
    if (!planted.compare_exchange_strong(none, this, std::memory_order_acq_rel))
        throw std::logic_error("a write fault is already planted");
}

WriteFault::~WriteFault() {
    planted.store(nullptr, std::memory_order_release);
}

int WriteFault::failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

bool WriteFault::applies_to(std::string_view path) const {
    return path.find(path_part_) != std::string_view::npos;
}

std::size_t WriteFault::bytes_allowed(std::string_view path, std::size_t size) {
    WriteFault* fault = planted.load(std::memory_order_acquire);
    if (!fault || fault->at_ != FaultAt::write || !fault->applies_to(path)) return size;
    std::lock_guard lock(fault->mutex_);
    // With 10 bytes left, a write of 8 gets 8, the next gets 2 and counts as failed.
    const std::size_t allowed = std::min(size, fault->bytes_left_);
    fault->bytes_left_ -= allowed;
    if (allowed < size) ++fault->failures_;
    return allowed;
}

bool WriteFault::rename_allowed(std::string_view path) {
    WriteFault* fault = planted.load(std::memory_order_acquire);
    if (!fault || fault->at_ != FaultAt::rename || !fault->applies_to(path)) return true;
    std::lock_guard lock(fault->mutex_);
    ++fault->failures_;
    return false;
}

}  // namespace corvena
