/*
 * Admission and release change the key's count and the total under one lock, and a key without
 * places keeps no entry.
 */
#include "service/heavy_request_gate.hpp"

namespace service {

std::optional<HeavyRequestGate::Place> HeavyRequestGate::TryEnter(std::int64_t keyId) {
    std::lock_guard lock(mutex_);
    auto& count = perKeyCounts_[keyId];
    if (total_ >= inAll_ || count >= perKey_) {
        // A zero here was inserted by the lookup above.
        if (count == 0) perKeyCounts_.erase(keyId);
        return std::nullopt;
    }
    ++count;
    ++total_;
    return Place(this, keyId);
}

void HeavyRequestGate::Leave(std::int64_t keyId) {
    std::lock_guard lock(mutex_);
    --total_;
    auto it = perKeyCounts_.find(keyId);
    if (it != perKeyCounts_.end() && --it->second <= 0) perKeyCounts_.erase(it);
}

}  // namespace service
