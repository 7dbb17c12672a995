#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// The scene-file side counts the memory of its strings and containers against
// one fixed budget, well below a small machine's memory, so that a file that
// would need more is refused at once (as std::bad_alloc, which the parser
// turns into a malformed file) instead of exhausting the machine.
namespace sceneMemory {

constexpr int64_t kBudget = int64_t{1} << 30;

// Throws std::bad_alloc when the bytes would take the use past the budget.
void charge(int64_t bytes);
void release(int64_t bytes);
int64_t inUse();

}  // namespace sceneMemory

// A standard allocator whose memory counts against the scene-file budget.
template <typename T>
struct BudgetAllocator {
    using value_type = T;

    BudgetAllocator() = default;
    template <typename U>
    BudgetAllocator(const BudgetAllocator<U>&) {}  // NOLINT: rebinding is implicit

    T* allocate(size_t count) {
        const int64_t bytes = static_cast<int64_t>(count * sizeof(T));
        sceneMemory::charge(bytes);
        try {
            return static_cast<T*>(::operator new(count * sizeof(T)));
        } catch (...) {
            sceneMemory::release(bytes);
            throw;
        }
    }
    void deallocate(T* pointer, size_t count) {
        ::operator delete(pointer);
        sceneMemory::release(static_cast<int64_t>(count * sizeof(T)));
    }

    template <typename U>
    bool operator==(const BudgetAllocator<U>&) const {
        return true;
    }
    template <typename U>
    bool operator!=(const BudgetAllocator<U>&) const {
        return false;
    }
};
