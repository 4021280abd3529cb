/*
 * Flattens a UI subtree into parent-first lists of layout parts and runs the four layout steps
 * over them by plain loops. Going backwards through the nodes sums sizes up from the leaves, and
 * going forwards hands rectangles down from the root. The lists live in one shared scratch object
 * that is borrowed for the length of a call, so their memory is reused.
 */
#include "engine/ui/layout_rebuilder.hpp"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/ui/layout_element_interface.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {
namespace {

// One object's layout parts as ranges of the flat lists below (no vector per object: a layout
// pass runs every frame and allocates nothing once the lists have grown).
struct Node {
    // Index ranges, end exclusive; they stay valid when the lists reallocate, which pointers into
    // them would not.
    std::uint32_t elementsBegin, elementsEnd;
    std::uint32_t controllersBegin, controllersEnd;  // own-rectangle controllers first
};

struct Lists {
    std::vector<Node> nodes;
    std::vector<ILayoutElement*> elements;
    std::vector<ILayoutController*> controllers;
    void Clear() {
        nodes.clear();
        elements.clear();
        controllers.clear();
    }
};

void Collect(GameObject& object, Lists& lists) {
    // An inactive object drops its whole subtree from the layout, as the recursion stops here.
    if (!object.ActiveInHierarchy()) return;
    Node node{};
    node.elementsBegin = std::uint32_t(lists.elements.size());
    node.controllersBegin = std::uint32_t(lists.controllers.size());
    // The first round gathers the elements and the controllers of the own rectangle, the second
    // the remaining controllers. A component that is both element and controller lands in both
    // lists.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& component : object.Components()) {
            if (component->IsDestroyed() || !component->Enabled()) continue;
            if (pass == 0) {
                if (auto* element = detail::ComponentCast<ILayoutElement>(component.get())) lists.elements.push_back(element);
            }
            if (auto* controller = detail::ComponentCast<ILayoutController>(component.get())) {
                if (controller->ControlsSelf() == (pass == 0)) lists.controllers.push_back(controller);
            }
        }
    }
    // The ranges must be closed before the recursion below, because children append to the same
    // lists.
    node.elementsEnd = std::uint32_t(lists.elements.size());
    node.controllersEnd = std::uint32_t(lists.controllers.size());
    lists.nodes.push_back(node);
    for (const auto& child : object.Children()) {
        if (GameObject* c = child.Get()) Collect(*c, lists);
    }
}

Lists& Scratch() {
    static Lists lists;
    return lists;
}

}  // namespace

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    // A layout started from inside another one (a controller rebuilding a child) works on lists
    // of its own.
    Lists lists;
    // Leaves empty lists in the scratch object, so a nested call cannot overwrite the nodes being
    // walked here.
    std::swap(lists, Scratch());
    lists.Clear();
    Collect(root.GameObject(), lists);
    auto elementsOf = [&](const Node& node) {
        return std::span(lists.elements).subspan(node.elementsBegin, node.elementsEnd - node.elementsBegin);
    };
    auto controllersOf = [&](const Node& node) {
        return std::span(lists.controllers).subspan(node.controllersBegin, node.controllersEnd - node.controllersBegin);
    };
    // Reverse pre-order visits every child before its parent.
    for (auto it = lists.nodes.rbegin(); it != lists.nodes.rend(); ++it)
        for (ILayoutElement* element : elementsOf(*it)) element->CalculateLayoutInputHorizontal();
    // Parents go first because a child's rectangle is derived from its parent's.
    for (const Node& node : lists.nodes)
        for (ILayoutController* controller : controllersOf(node)) controller->SetLayoutHorizontal();
    // The vertical input must wait until all widths are set, or wrapped text would measure its
    // height against an old width.
    for (auto it = lists.nodes.rbegin(); it != lists.nodes.rend(); ++it)
        for (ILayoutElement* element : elementsOf(*it)) element->CalculateLayoutInputVertical();
    for (const Node& node : lists.nodes)
        for (ILayoutController* controller : controllersOf(node)) controller->SetLayoutVertical();
    // Clearing drops the component pointers but keeps the capacity for the next call.
    lists.Clear();
    // A nested call may already have handed its own lists back; the pair with the larger node
    // capacity is kept.
    if (Scratch().nodes.capacity() < lists.nodes.capacity()) std::swap(lists, Scratch());
}

}  // namespace engine
