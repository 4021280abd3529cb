#pragma once
// Closes a popup at the first primary-button release after it opened, optionally ignoring
// releases inside the popup. The click that opened the popup never closes it. Runs while its
// object is enabled.

#include "engine/core/component.hpp"

namespace vellacor {

class HideAfterClick : public engine::Component {
public:
    bool IgnoreClicksInsideRect() const { return _ignoreClicksInsideRect; }
    void SetIgnoreClicksInsideRect(bool value) { _ignoreClicksInsideRect = value; }

protected:
    void OnEnable() override;
    void OnDisable() override { StopAllRoutines(); }

private:
    engine::Routine WatchForClick();

    bool _ignoreClicksInsideRect = true;
};

}  // namespace vellacor
