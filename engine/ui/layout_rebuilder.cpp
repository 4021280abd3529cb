#include "engine/ui/layout_rebuilder.hpp"

#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/ui/layout_element_interface.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {
namespace {

struct Node {
    std::vector<ILayoutElement*> elements;
    std::vector<ILayoutController*> controllers;  // own-rectangle controllers first
};

void Collect(GameObject& object, std::vector<Node>& preorder) {
    if (!object.ActiveInHierarchy()) return;
    Node node;
    std::vector<ILayoutController*> children;
    for (const auto& component : object.Components()) {
        if (component->IsDestroyed() || !component->Enabled()) continue;
        if (auto* element = detail::ComponentCast<ILayoutElement>(component.get())) node.elements.push_back(element);
        if (auto* controller = detail::ComponentCast<ILayoutController>(component.get())) {
            if (controller->ControlsSelf()) node.controllers.push_back(controller);
            else children.push_back(controller);
        }
    }
    node.controllers.insert(node.controllers.end(), children.begin(), children.end());
    preorder.push_back(std::move(node));
    for (const auto& child : object.Children()) {
        if (GameObject* c = child.Get()) Collect(*c, preorder);
    }
}

}  // namespace

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    std::vector<Node> nodes;
    Collect(root.GameObject(), nodes);
    // Reverse pre-order visits every child before its parent.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        for (ILayoutElement* element : it->elements) element->CalculateLayoutInputHorizontal();
    for (Node& node : nodes)
        for (ILayoutController* controller : node.controllers) controller->SetLayoutHorizontal();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        for (ILayoutElement* element : it->elements) element->CalculateLayoutInputVertical();
    for (Node& node : nodes)
        for (ILayoutController* controller : node.controllers) controller->SetLayoutVertical();
}

}  // namespace engine
