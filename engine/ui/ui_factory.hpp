#pragma once
// Builds the default controls in the dark theme, the way screens and tests make them: each call
// creates the object tree of one control under `parent` (with its RectTransforms, graphics,
// labels and the control component wired together) and returns the control. Sizes are canvas
// units; place the result with its RectTransform or a layout group. Control heights default to
// the theme's touch target.

#include <string>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/dropdown.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/raw_image.hpp"
#include "engine/ui/scroll_rect.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/toggle.hpp"

namespace engine {

class UiFactory {
public:
    // A canvas root (with a CanvasScaler) named `name`.
    static Ref<Canvas> CreateCanvas(const std::string& name = "Canvas", float scaleFactor = 1.0f, int sortOrder = 0);
    // An empty UI object with a RectTransform of `size`, centred in its parent.
    static Ref<RectTransform> CreateRect(const std::string& name, GameObject& parent, glm::vec2 size = {100, 100});
    static Ref<Image> CreatePanel(const std::string& name, GameObject& parent, glm::vec2 size,
                                  const Color& color, float cornerRadius = 0);
    static Ref<Label> CreateLabel(const std::string& name, GameObject& parent, const std::string& text,
                                  glm::vec2 size = {200, 30}, float fontSize = 17);
    static Ref<Button> CreateButton(const std::string& name, GameObject& parent, const std::string& caption,
                                    glm::vec2 size = {160, 48});
    static Ref<Toggle> CreateToggle(const std::string& name, GameObject& parent, const std::string& caption,
                                    glm::vec2 size = {200, 48});
    static Ref<Slider> CreateSlider(const std::string& name, GameObject& parent, glm::vec2 size = {240, 48});
    static Ref<InputField> CreateInputField(const std::string& name, GameObject& parent,
                                            const std::string& placeholder, glm::vec2 size = {280, 48},
                                            LineType lineType = LineType::SingleLine);
    static Ref<Dropdown> CreateDropdown(const std::string& name, GameObject& parent,
                                        const std::vector<std::string>& options, glm::vec2 size = {220, 48});
    // A scroll view with a viewport ("Viewport", masked) and a vertical content column
    // ("Content", top-anchored, fitted to its children's preferred height).
    static Ref<ScrollRect> CreateScrollView(const std::string& name, GameObject& parent, glm::vec2 size);
    static Ref<RawImage> CreateRawImage(const std::string& name, GameObject& parent, glm::vec2 size);
};

}  // namespace engine
