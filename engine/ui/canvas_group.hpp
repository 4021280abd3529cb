#pragma once
// Fades a whole subtree and decides whether it takes input: alpha multiplies every graphic below,
// Interactable(false) makes every selectable below non-interactable, BlocksRaycasts(false) lets
// the pointer pass through the subtree. IgnoreParentGroups stops the effect of groups above.

#include "engine/core/component.hpp"

namespace engine {

class CanvasGroup : public Component {
public:
    float Alpha() const { return alpha_; }
    void SetAlpha(float alpha);
    bool Interactable() const { return interactable_; }
    void SetInteractable(bool value) { interactable_ = value; }
    bool BlocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool value) { blocksRaycasts_ = value; }
    bool IgnoreParentGroups() const { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool value) { ignoreParentGroups_ = value; }

    // False when an enabled group on `object` or above forbids interaction.
    static bool AllowsInteraction(const engine::GameObject& object);

private:
    float alpha_ = 1;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace engine
