#pragma once
// Storage for large pixel and vertex arrays. Elements are left uninitialised on resize (the
// kernels that fill textures and meshes write every element, often from several threads, so a
// serial zero fill first would only cost time), and large blocks ask the kernel for huge pages so
// that first touches fault 2 MB at a time instead of 4 KB.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
void* AllocateLargeBuffer(std::size_t bytes);
void FreeLargeBuffer(void* block, std::size_t bytes) noexcept;
}  // namespace detail

// Allocator whose value-less construct() default-initialises (leaves trivial types as they are).
template <class T>
class BufferAllocator {
public:
    static_assert(std::is_trivially_destructible_v<T>);
    using value_type = T;

    BufferAllocator() noexcept = default;
    template <class U>
    BufferAllocator(const BufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(detail::AllocateLargeBuffer(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        detail::FreeLargeBuffer(block, count * sizeof(T));
    }

    template <class U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const BufferAllocator<U>&) const noexcept {
        return true;
    }
};

// A vector for pixels, vertices and indices (see above).
template <class T>
using Buffer = std::vector<T, BufferAllocator<T>>;

}  // namespace engine
