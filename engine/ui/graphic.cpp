/*
 * Finds the object's RectTransform, adding one if there is none, and caches the pointer; Rect()
 * does the same on demand when called before Awake.
 */
#include "engine/ui/graphic.hpp"

#include "engine/core/game_object.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

void Graphic::Awake() {
    auto rect = GetComponent<RectTransform>();
    if (!rect) rect = GameObject().AddComponent<RectTransform>();
    rect_ = rect.Get();
}

RectTransform& Graphic::Rect() const {
    if (!rect_) {
        auto rect = GetComponent<RectTransform>();
        if (!rect) rect = GameObject().AddComponent<RectTransform>();
        const_cast<Graphic*>(this)->rect_ = rect.Get();
    }
    return *rect_;
}

}  // namespace engine
