#pragma once
// The speed and gear of the car being driven, as "37 km/h  D". The text is rebuilt only when
// the shown figure changes.

#include "engine/core/component.hpp"
#include "engine/ui/label.hpp"

namespace game {

class EngineController;

class DrivingHud : public engine::Component {
public:
    engine::Ref<engine::Label> speedLabel;
    engine::Ref<EngineController> engineController;

protected:
    void Update() override;

private:
    int shownSpeed_ = -1;
    int shownGear_ = -1;
    bool shownRunning_ = false;
};

}  // namespace game
