#pragma once
// Lays a UI subtree out at once: the horizontal pass (every element computes its horizontal
// input, children before parents; then every controller sets widths, parents before children),
// then the vertical pass the same way, so heights may depend on the widths just set (wrapped
// text, fixed aspect ratios). Canvases run it over their whole tree every frame in LateUpdate;
// call it directly when code needs the sizes within the same frame.

namespace engine {

class RectTransform;

class LayoutRebuilder {
public:
    static void ForceRebuildLayoutImmediate(RectTransform& root);
};

}  // namespace engine
