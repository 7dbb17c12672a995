/*
 * Keeps one atomic byte count for the whole process; a charge adds first and takes its bytes back
 * before throwing, so a refusal leaves the count unchanged.
 */
#include "scenefile/memory_budget.h"

#include <atomic>

namespace sceneMemory {
namespace {

std::atomic<int64_t> used{0};

}  // namespace

void charge(int64_t bytes) {
    const int64_t before = used.fetch_add(bytes, std::memory_order_relaxed);
    if (before + bytes > kBudget) {
        used.fetch_sub(bytes, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
}

void release(int64_t bytes) { used.fetch_sub(bytes, std::memory_order_relaxed); }

int64_t inUse() { return used.load(std::memory_order_relaxed); }

}  // namespace sceneMemory
