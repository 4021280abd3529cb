#include "sdk/ui/dpi_fixer.hpp"

#include <cmath>

#include "engine/ui/screen.hpp"

namespace vellacor {

void DpiFixer::Start() {
    StartRoutine([this]() -> engine::Routine {
        for (;;) {
            FixDpi();
            co_await engine::WaitForSeconds{1.0f};
        }
    });
}

void DpiFixer::FixDpi() {
    if (!_canvasScaler) return;
    float dpi = engine::Screen::Dpi();
    // A density the platform reports as not-a-number or infinite counts as unknown.
    _canvasScaler->SetScaleFactor(std::isfinite(dpi) && dpi >= 1 ? dpi / 96.0f : 1.0f);
}

}  // namespace vellacor
