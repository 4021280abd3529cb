#include "engine/ui/focus_navigator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/render_world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/layout_group.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/ui_tree_walk.hpp"

namespace engine {
namespace {

struct Candidate {
    GameObject* object;
    Rect rect;  // screen pixels
};

struct CollectVisitor {
    std::vector<Candidate>* found;

    bool operator()(const detail::UiNode& node) {
        if (node.alpha <= 0.01f || !node.blocksRaycasts) return false;
        Rect rect = node.clipped ? node.screenRect.Intersect(node.clip) : node.screenRect;
        if (rect.width < 1 || rect.height < 1) return true;
        for (const auto& component : node.object->Components()) {
            auto* selectable = detail::ComponentCast<Selectable>(component.get());
            if (selectable && selectable->IsActiveAndEnabled() && selectable->IsInteractable()) {
                found->push_back({node.object, rect});
                break;
            }
        }
        return true;
    }
    void Leave(const detail::UiNode&) {}
};

// A tap at the centre of the control would land on it (or on a part of it).
bool Reachable(const Candidate& candidate, std::vector<RaycastResult>& hits) {
    EventSystem::RaycastInto(candidate.rect.Center(), hits);
    if (hits.empty()) return false;
    GameObject* owner = nullptr;
    EventSystem::FindHandler<ISelectHandler>(hits.front().gameObject.Get(), &owner);
    return owner == candidate.object;
}

std::vector<Candidate> Collect() {
    std::vector<Candidate> all;
    for (Canvas* canvas : RenderWorld::Canvases()) {
        if (canvas->GetRenderMode() != RenderMode::ScreenSpaceOverlay) continue;
        CollectVisitor visitor{&all};
        detail::WalkCanvas(*canvas, visitor);
    }
    std::vector<RaycastResult> hits;
    std::erase_if(all, [&](const Candidate& c) { return !Reachable(c, hits); });
    // Top to bottom (y is up), then rows left to right.
    std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
        return a.rect.y + a.rect.height > b.rect.y + b.rect.height;
    });
    for (std::size_t begin = 0; begin < all.size();) {
        const Rect& first = all[begin].rect;
        std::size_t end = begin + 1;
        while (end < all.size()) {
            float centre = all[end].rect.Center().y;
            if (centre < first.y || centre > first.y + first.height) break;
            ++end;
        }
        std::stable_sort(all.begin() + std::ptrdiff_t(begin), all.begin() + std::ptrdiff_t(end),
                         [](const Candidate& a, const Candidate& b) { return a.rect.x < b.rect.x; });
        begin = end;
    }
    return all;
}

GameObject* ParentOf(GameObject* object) {
    Transform* parent = object->Transform().Parent();
    return parent ? &parent->GameObject() : nullptr;
}

// The nearest layout group above a control: the list or row it belongs to.
GameObject* GroupOf(GameObject* object) {
    for (GameObject* o = ParentOf(object); o; o = ParentOf(o)) {
        for (const auto& component : o->Components())
            if (detail::ComponentCast<LayoutGroup>(component.get()) && component->IsActiveAndEnabled()) return o;
    }
    return nullptr;
}

}  // namespace

std::vector<GameObject*> FocusNavigator::Focusable() {
    std::vector<GameObject*> objects;
    for (const Candidate& c : Collect()) objects.push_back(c.object);
    return objects;
}

GameObject* FocusNavigator::Next(GameObject* current, bool forward) {
    std::vector<GameObject*> order = Focusable();
    if (order.empty()) return nullptr;
    auto at = std::find(order.begin(), order.end(), current);
    if (at == order.end()) return forward ? order.front() : order.back();
    std::size_t index = std::size_t(at - order.begin());
    std::size_t count = order.size();
    return order[forward ? (index + 1) % count : (index + count - 1) % count];
}

GameObject* FocusNavigator::InDirection(GameObject* current, FocusDirection direction) {
    std::vector<Candidate> all = Collect();
    if (all.empty()) return nullptr;
    auto at = std::find_if(all.begin(), all.end(), [&](const Candidate& c) { return c.object == current; });
    if (at == all.end()) return all.front().object;
    glm::vec2 from = at->rect.Center();
    glm::vec2 axis = direction == FocusDirection::Up     ? glm::vec2(0, 1)
                     : direction == FocusDirection::Down ? glm::vec2(0, -1)
                     : direction == FocusDirection::Left ? glm::vec2(-1, 0)
                                                         : glm::vec2(1, 0);
    GameObject* group = GroupOf(current);
    GameObject* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    bool bestInGroup = false;
    for (const Candidate& c : all) {
        if (c.object == current) continue;
        glm::vec2 offset = c.rect.Center() - from;
        float along = glm::dot(offset, axis);
        if (along <= 0.5f) continue;
        float across = std::abs(glm::dot(offset, glm::vec2(-axis.y, axis.x)));
        float score = along + 2.0f * across;
        bool inGroup = group && GroupOf(c.object) == group;
        if ((inGroup && !bestInGroup) || (inGroup == bestInGroup && score < bestScore)) {
            best = c.object;
            bestScore = score;
            bestInGroup = inGroup;
        }
    }
    return best;
}

}  // namespace engine
