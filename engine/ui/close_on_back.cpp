#include "engine/ui/close_on_back.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"

namespace engine {

std::vector<Ref<CloseOnBack>>& CloseOnBack::Shown() {
    static std::vector<Ref<CloseOnBack>> shown;
    return shown;
}

void CloseOnBack::OnEnable() {
    auto& shown = Shown();
    std::erase_if(shown, [this](const Ref<CloseOnBack>& c) { return !c || c.Get() == this; });
    shown.push_back(RefTo(*this));
}

void CloseOnBack::OnDisable() {
    std::erase_if(Shown(), [this](const Ref<CloseOnBack>& c) { return !c || c.Get() == this; });
}

bool CloseOnBack::Back() {
    auto& shown = Shown();
    while (!shown.empty()) {
        Ref<CloseOnBack> top = shown.back();
        if (!top || !top->IsActiveAndEnabled()) {
            shown.pop_back();
            continue;
        }
        if (top->closeButton && top->closeButton->IsActiveAndEnabled() && top->closeButton->Interactable()) {
            top->closeButton->OnClick().Raise();
        } else {
            top->GameObject().SetActive(false);
        }
        return true;
    }
    return false;
}

}  // namespace engine
