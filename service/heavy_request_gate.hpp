#pragma once
// Bounds the requests that cost much memory while they are read and checked (large uploads,
// control images), per key and in all, so that a burst of them costs a bounded amount instead
// of one body and one decoded picture per connection.

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace service {

class HeavyRequestGate {
public:
    HeavyRequestGate(int perKey, int inAll) : perKey_(perKey), inAll_(inAll) {}

    // A place taken; given back when destroyed.
    class Place {
    public:
        Place(Place&& other) noexcept : gate_(other.gate_), keyId_(other.keyId_) { other.gate_ = nullptr; }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        Place& operator=(Place&&) = delete;
        ~Place() {
            if (gate_) gate_->Leave(keyId_);
        }

    private:
        friend class HeavyRequestGate;
        Place(HeavyRequestGate* gate, std::int64_t keyId) : gate_(gate), keyId_(keyId) {}
        HeavyRequestGate* gate_;
        std::int64_t keyId_;
    };

    // A place for one request of `keyId`, or none when the key or the service holds its bound.
    std::optional<Place> TryEnter(std::int64_t keyId);

    int PerKey() const { return perKey_; }
    int InAll() const { return inAll_; }

private:
    void Leave(std::int64_t keyId);

    int perKey_;
    int inAll_;
    std::mutex mutex_;
    int total_ = 0;
    std::unordered_map<std::int64_t, int> perKeyCounts_;
};

}  // namespace service
