#pragma once
// What app scripts and `dump-ui` see of the live UI: objects found by name or path, the text an
// object shows, its rectangle in screen pixels with the origin at the top left (as window
// systems and screenshots count), and the JSON description of every active UI object.
//
// A path "A/B/C" names an object called C that has, among its ancestors, one called B below one
// called A (not necessarily direct parents); a bare name is any object of that name. An active
// match wins over an inactive one; among equals the first in depth-first order from the roots of
// the loaded scenes (the active one first, the kept objects' last).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/ui/rect.hpp"

namespace engine {

class ScriptUi {
public:
    // Adds to (or overrides members of) an object's description: the kind and state of controls
    // that engine/ui does not know, for instance.
    using ObjectDescriber = std::function<void(const GameObject& object, nlohmann::ordered_json& description)>;

    static GameObject* Find(std::string_view path);
    // Like Find, but only active objects count.
    static GameObject* FindActive(std::string_view path);
    // The first active object, in draw order over the canvases (lowest sort order first), that is
    // interactable and shows `text` itself or through one of its child labels.
    static GameObject* FindInteractableByText(std::string_view text);

    // An input field's value, a label's text without markup, or else the text of the first active
    // label below the object (a button's caption). None when there is no text.
    static std::optional<std::string> ShownText(const GameObject& object);
    // The names from the root down, joined by '/'.
    static std::string PathOf(const GameObject& object);
    // Screen pixels, origin at the top left, y down.
    static Rect TopLeftScreenRect(const GameObject& object);
    // The screen pixel of a point given from the top left (window, screenshot) in the UI's
    // bottom-left coordinates.
    static glm::vec2 FromTopLeft(glm::vec2 point);

    // Every active object on an enabled canvas, in draw order: path, name, kind, text, rect
    // {x, y, width, height}, and where they apply interactable, on, value and textColor.
    static nlohmann::ordered_json DescribeObjects(const std::vector<ObjectDescriber>& describers = {});
};

}  // namespace engine
