/*
 * One mutex guards the shared limits, so Current never returns a half-updated set.
 */
#include "sdk/client/rest_limits.hpp"

#include <mutex>

namespace vellacor {
namespace {
std::mutex limitsMutex;
RestLimits limits;
}  // namespace

void RestLimits::Set(RestLimits value) {
    std::lock_guard lock(limitsMutex);
    limits = value;
}

RestLimits RestLimits::Current() {
    std::lock_guard lock(limitsMutex);
    // The copy is complete before the lock is released.
    return limits;
}

}  // namespace vellacor
