#include "engine/core/player_loop.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"

namespace engine {
namespace {
enum Moment : std::uint8_t { kStart, kFixedUpdate, kUpdate, kLateUpdate, kMoments };

// A list is sorted by creation order. A component that leaves leaves a hole (its order stays, so
// the list can still be searched) that the next pass outside any pass closes; components that
// join during a pass wait apart, so that a pass never sees its list move.
struct Entry {
    std::uint64_t order;
    Component* component;
};

struct MomentList {
    std::vector<Entry> entries;
    std::vector<Entry> joining;
    std::size_t holes = 0;
};

struct LoopState {
    MomentList lists[kMoments];
    int passDepth = 0;
};

// Never freed: components held by statics may still leave their lists at exit.
LoopState& S() {
    static auto* state = new LoopState;
    return *state;
}

bool ByOrder(const Entry& a, const Entry& b) { return a.order < b.order; }

void Insert(std::vector<Entry>& entries, Entry entry) {
    auto at = std::upper_bound(entries.begin(), entries.end(), entry, ByOrder);
    entries.insert(at, entry);
}

// Closes holes and takes in the components that joined during passes.
void Settle(MomentList& list) {
    if (list.holes > 0) {
        std::erase_if(list.entries, [](const Entry& e) { return e.component == nullptr; });
        list.holes = 0;
    }
    if (list.joining.empty()) return;
    std::sort(list.joining.begin(), list.joining.end(), ByOrder);
    auto middle = list.entries.size();
    list.entries.insert(list.entries.end(), list.joining.begin(), list.joining.end());
    std::inplace_merge(list.entries.begin(), list.entries.begin() + std::ptrdiff_t(middle), list.entries.end(),
                       ByOrder);
    list.joining.clear();
}

void Join(MomentList& list, Component& component) {
    Entry entry{component.InstanceId(), &component};
    if (S().passDepth > 0) {
        list.joining.push_back(entry);
        return;
    }
    Insert(list.entries, entry);
}

void Leave(MomentList& list, Component& component) {
    auto joined = std::find_if(list.joining.begin(), list.joining.end(),
                               [&](const Entry& e) { return e.component == &component; });
    if (joined != list.joining.end()) {
        list.joining.erase(joined);
        return;
    }
    Entry key{component.InstanceId(), nullptr};
    for (auto it = std::lower_bound(list.entries.begin(), list.entries.end(), key, ByOrder);
         it != list.entries.end() && it->order == key.order; ++it) {
        if (it->component != &component) continue;
        it->component = nullptr;
        ++list.holes;
        return;
    }
}

// True once the component or one of its objects waits to be destroyed.
bool IsGoing(const Component& component) {
    if (component.IsDestroyPending()) return true;
    for (const auto* t = &component.Transform(); t; t = t->Parent())
        if (t->GameObject().IsDestroyPending()) return true;
    return false;
}

template <class F>
void RunPass(Moment moment, F&& call) {
    auto& state = S();
    auto& list = state.lists[moment];
    if (state.passDepth == 0) Settle(list);
    ++state.passDepth;
    // Holes appear as components leave during the pass; the entries themselves never move.
    const std::size_t count = list.entries.size();
    for (std::size_t k = 0; k < count; ++k) {
        Component* component = list.entries[k].component;
        if (!component || component->IsDestroyed()) continue;
        if (Object::HasPendingDestroys() && IsGoing(*component)) continue;
        // The component may destroy itself (and drop its owner's handle) while it runs.
        auto keep = component->shared_from_this();
        call(*component);
    }
    --state.passDepth;
}
}  // namespace

void PlayerLoop::JoinRunning(Component& c) {
    if (!c.started_) {
        if (!(c.listed_ & (1u << kStart))) {
            c.listed_ |= 1u << kStart;
            Join(S().lists[kStart], c);
        }
        return;
    }
    JoinStarted(c);
}

void PlayerLoop::JoinStarted(Component& c) {
    for (Moment m : {kFixedUpdate, kUpdate, kLateUpdate}) {
        const auto bit = std::uint8_t(1u << m);
        if ((c.listed_ & bit) || (c.unusedMoments_ & bit)) continue;
        c.listed_ |= bit;
        Join(S().lists[m], c);
    }
}

void PlayerLoop::LeaveAll(Component& c) {
    for (int m = 0; m < kMoments; ++m) {
        const auto bit = std::uint8_t(1u << m);
        if (!(c.listed_ & bit)) continue;
        c.listed_ &= std::uint8_t(~bit);
        Leave(S().lists[m], c);
    }
}

std::size_t PlayerLoop::UpdateListSize() {
    const auto& list = S().lists[kUpdate];
    return list.entries.size() - list.holes + list.joining.size();
}

void PlayerLoop::RunStart() {
    RunPass(kStart, [](Component& c) {
        if (!c.running_ || c.started_) return;
        c.started_ = true;
        c.listed_ &= std::uint8_t(~(1u << kStart));
        Leave(S().lists[kStart], c);
        JoinStarted(c);
        c.Invoke("Start", &Component::Start);
    });
}

void PlayerLoop::RunMoment(int moment, const char* name, void (Component::*method)()) {
    static_assert(Component::kNoFixedUpdate == 1u << kFixedUpdate && Component::kNoUpdate == 1u << kUpdate &&
                  Component::kNoLateUpdate == 1u << kLateUpdate);
    const auto bit = std::uint8_t(1u << moment);
    RunPass(Moment(moment), [&](Component& c) {
        if (!c.running_ || !c.started_) return;
        c.Invoke(name, method);
        // Component's own moment ran: the class has none, so the list can forget it.
        if ((c.unusedMoments_ & bit) && (c.listed_ & bit)) {
            c.listed_ &= std::uint8_t(~bit);
            Leave(S().lists[moment], c);
        }
    });
}

void PlayerLoop::RunFixedUpdate() { RunMoment(kFixedUpdate, "FixedUpdate", &Component::FixedUpdate); }
void PlayerLoop::RunUpdate() { RunMoment(kUpdate, "Update", &Component::Update); }
void PlayerLoop::RunLateUpdate() { RunMoment(kLateUpdate, "LateUpdate", &Component::LateUpdate); }

}  // namespace engine
