/*
 * Adds one script step that aims the demo camera: it checks the optional zoom, brings both angles
 * into range, and only then moves the camera and runs a frame.
 */
#include "apps/vellacor-app/camera_script_steps.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace vellacor::app {

void AddCameraScriptSteps(engine::ScriptRunner& runner, engine::Ref<VellaDemoCamera> camera) {
    using Text = engine::StepSignature::Text;
    runner.RegisterStep("look", {2, Text::Optional}, [camera](engine::ScriptRunner& r, const engine::ScriptStep& step) {
        if (!camera) throw engine::ScriptError("this scene has no camera to aim");
        std::optional<float> zoom;
        if (step.text && !step.text->empty()) {
            float value = 0;
            const char* end = step.text->data() + step.text->size();
            auto [ptr, error] = std::from_chars(step.text->data(), end, value);
            // The whole text must be a number, so "5x" is refused. The test is a negated <=
            // because NaN fails the comparison and is thereby refused too.
            if (error != std::errc() || ptr != end || !(std::fabs(value) <= 100.0f)) {
                throw engine::ScriptError("\"" + *step.text + "\" is not a zoom from -100 to 100");
            }
            zoom = value;
        }
        // Any yaw turns round to one in a circle; the pitch stops at straight up and down.
        const double yaw = std::fmod(step.Number(0), 360.0);
        const double pitch = std::clamp(step.Number(1), -90.0, 90.0);
        camera->LookAt(float(yaw), float(pitch), zoom);
        // The frame puts the new aim into a picture taken by the next step.
        r.RunFrames(1);
    });
}

}  // namespace vellacor::app
