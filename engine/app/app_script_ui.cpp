/*
 * Finds live UI objects for scripts and describes them as JSON. Path lookups search the scene
 * trees and so reach inactive objects too, while the text search and the description walk the
 * active canvases with a visitor. Both of those rely on ShownText, so a caption listed in the
 * description is judged by the same rule a script's search uses. Layout works from the bottom
 * left; two methods convert to and from the top-left origin.
 */
#include "engine/app/app_script_ui.hpp"

#include "engine/core/scene.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/dropdown.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/raw_image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/selectable.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/toggle.hpp"
#include "engine/ui/ui_component_cast.hpp"
#include "engine/ui/ui_tree_walk.hpp"

namespace engine {
namespace {

using detail::FindComponent;

// The parts are views into `path`, so its characters must outlive them. Empty parts are dropped:
// "/Menu//OK/" gives Menu and OK.
std::vector<std::string_view> Split(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// Whether the ancestors of `object` hold parts[0..count) in order, nearest last.
bool AncestorsMatch(const GameObject& object, const std::vector<std::string_view>& parts, std::size_t count) {
    // The climb takes the nearest ancestor that fits the last open part, which leaves the most
    // ancestors for the remaining ones. For Menu/Row/OK under Menu > Panel > Row, count goes from
    // 2 to 1 at Row, stays at Panel and reaches 0 at Menu.
    const engine::Transform* parent = object.Transform().Parent();
    while (count > 0 && parent) {
        if (parent->GameObject().Name() == parts[count - 1]) --count;
        parent = parent->Parent();
    }
    return count == 0;
}

// Depth-first, parent before children. The first active match ends the whole search, while an
// inactive one is only remembered, since an active match may still follow. `parts` must not be
// empty, as its last element is the name to match.
void Search(GameObject& object, const std::vector<std::string_view>& parts, GameObject*& active,
            GameObject*& inactive) {
    if (active) return;
    if (object.Name() == parts.back() && AncestorsMatch(object, parts, parts.size() - 1)) {
        if (object.ActiveInHierarchy()) {
            active = &object;
            return;
        }
        if (!inactive) inactive = &object;
    }
    for (const auto& child : object.Children()) {
        if (GameObject* c = child.Get()) Search(*c, parts, active, inactive);
    }
}

std::pair<GameObject*, GameObject*> Lookup(std::string_view path) {
    auto parts = Split(path);
    GameObject* active = nullptr;
    GameObject* inactive = nullptr;
    // A path that is empty or only slashes names nothing, and Search could not take its last part.
    if (parts.empty()) return {nullptr, nullptr};
    // Every loaded scene, the kept objects' too (an ad's close button lives there).
    for (Scene* scene : SceneManager::LoadedScenes()) {
        for (const auto& root : scene->RootGameObjects()) {
            if (GameObject* r = root.Get()) Search(*r, parts, active, inactive);
        }
    }
    return {active, inactive};
}

const Label* FirstActiveLabelBelow(const GameObject& object) {
    for (const auto& child : object.Children()) {
        const GameObject* c = child.Get();
        // An inactive child is passed over with everything below it.
        if (!c || !c->ActiveInHierarchy()) continue;
        // The child's own label is tried before its descendants, and its whole branch before the
        // next sibling.
        if (const Label* label = FindComponent<Label>(*c)) return label;
        if (const Label* below = FirstActiveLabelBelow(*c)) return below;
    }
    return nullptr;
}

// The first hit names the object, so the order is the rule: an object holding both a Button and an
// Image is a Button, and Selectable is reported only when none of the controls above it is found.
const char* KindOf(const GameObject& object) {
    if (FindComponent<InputField>(object)) return "InputField";
    if (FindComponent<Dropdown>(object)) return "Dropdown";
    if (FindComponent<Slider>(object)) return "Slider";
    if (FindComponent<Toggle>(object)) return "Toggle";
    if (FindComponent<Button>(object)) return "Button";
    if (FindComponent<ScrollRect>(object)) return "ScrollRect";
    if (FindComponent<Selectable>(object)) return "Selectable";
    if (FindComponent<Label>(object)) return "Label";
    if (FindComponent<RawImage>(object)) return "RawImage";
    if (FindComponent<Image>(object)) return "Image";
    return "Rect";
}

nlohmann::ordered_json ColorJson(const Color& color) { return {color.r, color.g, color.b, color.a}; }

// A visitor for WalkCanvas that appends one entry per visited node. It holds references only, so
// the describers and the output array must outlive the walk.
struct Collector {
    const std::vector<ScriptUi::ObjectDescriber>& describers;
    nlohmann::ordered_json& out;

    bool operator()(const detail::UiNode& node) {
        const GameObject& object = *node.object;
        nlohmann::ordered_json entry;
        entry["path"] = ScriptUi::PathOf(object);
        entry["name"] = object.Name();
        entry["kind"] = KindOf(object);
        // ShownText also looks below the object, so without this test a plain container would
        // report the caption of some label inside it.
        const bool textual = FindComponent<Label>(object) || FindComponent<Selectable>(object);
        auto text = textual ? ScriptUi::ShownText(object) : std::nullopt;
        // The member is always present, with null for no text, so a reader can tell that from an
        // empty text.
        entry["text"] = text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
        Rect rect = ScriptUi::TopLeftScreenRect(object);
        entry["rect"] = {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
        if (const Selectable* selectable = FindComponent<Selectable>(object)) {
            entry["interactable"] = selectable->IsInteractable();
        }
        // This member is written only for the selected object; the others lack it instead of
        // holding false.
        if (EventSystem* events = EventSystem::Current(); events && events->CurrentSelectedGameObject() == &object)
            entry["focused"] = true;
        if (const Toggle* toggle = FindComponent<Toggle>(object)) entry["on"] = toggle->IsOn();
        if (const Slider* slider = FindComponent<Slider>(object)) entry["value"] = slider->Value();
        if (const Label* label = FindComponent<Label>(object)) entry["textColor"] = ColorJson(label->Color());
        // Describers run after the built-in members are set, in list order, so a later one sees
        // and can replace what an earlier one wrote.
        for (const auto& describe : describers) describe(object, entry);
        out.push_back(std::move(entry));
        return true;
    }
    void Leave(const detail::UiNode&) {}
};

}  // namespace

GameObject* ScriptUi::Find(std::string_view path) {
    auto [active, inactive] = Lookup(path);
    return active ? active : inactive;
}

GameObject* ScriptUi::FindActive(std::string_view path) { return Lookup(path).first; }

std::optional<std::string> ScriptUi::ShownText(const GameObject& object) {
    // The field's own value comes first, so an empty field yields an empty text and not that of a
    // label below it.
    if (const InputField* field = FindComponent<InputField>(object)) return field->Text();
    if (const Label* label = FindComponent<Label>(object)) return label->ParsedText();
    if (const Label* label = FirstActiveLabelBelow(object)) return label->ParsedText();
    return std::nullopt;
}

std::string ScriptUi::PathOf(const GameObject& object) {
    std::string path = object.Name();
    for (const engine::Transform* parent = object.Transform().Parent(); parent; parent = parent->Parent()) {
        path = parent->GameObject().Name() + "/" + path;
    }
    return path;
}

Rect ScriptUi::TopLeftScreenRect(const GameObject& object) {
    const RectTransform* rect = FindComponent<RectTransform>(object);
    if (!rect) return {};
    Rect r = rect->ScreenRect();
    // The top edge is y + height from below, taken from the screen height: on a screen 600 high, y
    // 100 and height 50 give 600 - 150 = 450.
    return {r.x, float(Screen::Height()) - (r.y + r.height), r.width, r.height};
}

// A point has no height to add: with a screen 600 high, 450 from the top becomes 150 from the
// bottom.
glm::vec2 ScriptUi::FromTopLeft(glm::vec2 point) { return {point.x, float(Screen::Height()) - point.y}; }

GameObject* ScriptUi::FindInteractableByText(std::string_view text) {
    struct Finder {
        std::string_view text;
        GameObject* found = nullptr;
        bool operator()(const detail::UiNode& node) {
            // Once a match is held, further visits change nothing, so the first one in walk order
            // stands.
            if (found) return false;
            const Selectable* selectable = FindComponent<Selectable>(*node.object);
            if (selectable && selectable->IsInteractable()) {
                auto shown = ShownText(*node.object);
                if (shown && *shown == text) {
                    found = node.object;
                    return false;
                }
            }
            return true;
        }
        void Leave(const detail::UiNode&) {}
    } finder{text};
    for (Canvas* canvas : Canvas::ActiveCanvases()) {
        detail::WalkCanvas(*canvas, finder);
        if (finder.found) return finder.found;
    }
    return nullptr;
}

nlohmann::ordered_json ScriptUi::DescribeObjects(const std::vector<ObjectDescriber>& describers) {
    // Started as an array so that a UI without active canvases gives [] and not null.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    Collector collector{describers, out};
    for (Canvas* canvas : Canvas::ActiveCanvases()) detail::WalkCanvas(*canvas, collector);
    return out;
}

}  // namespace engine
