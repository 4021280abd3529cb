#pragma once
// Multicast event: a list of callbacks raised in subscription order. A raise works on the list as
// it was when the raise began, so subscribing or unsubscribing from inside a handler never
// disturbs the raise in progress (the change shows from the next raise on). Main thread only.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

// Identifies one subscription; 0 is none.
using EventHandle = std::uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    EventHandle Subscribe(Handler handler) {
        auto next = std::make_shared<List>(*handlers_);
        EventHandle handle = ++lastHandle_;
        next->push_back({handle, std::make_shared<Handler>(std::move(handler))});
        handlers_ = std::move(next);
        return handle;
    }
    void Unsubscribe(EventHandle handle) {
        auto next = std::make_shared<List>(*handlers_);
        std::erase_if(*next, [handle](const Entry& entry) { return entry.handle == handle; });
        handlers_ = std::move(next);
    }
    void Clear() { handlers_ = std::make_shared<List>(); }
    bool Empty() const { return handlers_->empty(); }
    std::size_t Count() const { return handlers_->size(); }

    void Raise(Args... args) const {
        auto snapshot = handlers_;  // keeps this raise's list alive whatever the handlers do
        for (const auto& entry : *snapshot) (*entry.handler)(args...);
    }
    void operator()(Args... args) const { Raise(args...); }

private:
    struct Entry {
        EventHandle handle;
        std::shared_ptr<Handler> handler;
    };
    using List = std::vector<Entry>;
    std::shared_ptr<List> handlers_ = std::make_shared<List>();
    EventHandle lastHandle_ = 0;
};

}  // namespace engine
