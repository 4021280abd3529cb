/*
 * Requests of 8 MB or more come from aligned_alloc in whole huge pages, smaller ones from aligned
 * operator new. Nothing in the block records which was used, so the free side repeats the same
 * size test and must be given the byte count of the allocation.
 */
#include "engine/render/buffer_allocator.hpp"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine::detail {
namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this, ordinary pages are fine and huge-page rounding would waste memory.
constexpr std::size_t kLargeBlock = std::size_t(8) << 20;
}  // namespace

void* AllocateLargeBuffer(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes < kLargeBlock) {
        void* block = ::operator new(bytes, std::align_val_t(64));
        return block;
    }
    // aligned_alloc wants a multiple of the alignment: 9 MB rounds up to 10 MB, while 8 MB stays
    // as it is.
    std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise(block, rounded, MADV_HUGEPAGE);  // advice only: failure leaves ordinary pages
#endif
    return block;
}

void FreeLargeBuffer(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes == 0) bytes = 1;
    if (bytes < kLargeBlock) {
        ::operator delete(block, std::align_val_t(64));
        return;
    }
    std::free(block);
}

}  // namespace engine::detail
