#pragma once
// The on-screen joystick of the driving world (fixed type: its base stays where the layout puts
// it). It lives in engine/ui, above engine/input, as a UI control that reads the input module. Put it on a UI object with a RectTransform and an Image (the base); its `Handle` is a
// child RectTransform that follows the finger within HandleRange() of the base's half size.
//
//     auto joystick = ui.AddComponent<FixedJoystick>();
//     joystick->SetHandle(handleRect);
//     float h = joystick->Horizontal(), v = joystick->Vertical();   // -1..1
//
// A press that starts inside the base's screen rectangle, on top of the UI there (a ray cast
// through the UI at that point hits the joystick or its handle first), takes the joystick until
// it is released; other fingers never move it. It reads engine::Input directly (each touch by
// its finger id, or the primary mouse button when no finger is down), so it works beside a
// second finger that steers a camera or holds a pedal, and also through the EventSystem's
// pointer events for drivers that feed only the UI (tests, scripts). Script drivers can also call
// SetInput().
//
// Shaping of the reading, in this order: a deflection shorter than DeadZone() (0 by default)
// reads (0, 0); AxisOptions Horizontal or Vertical keep only that axis; with SnapX (SnapY) that
// axis reads -1, 0 or 1: its sign, or 0 when the deflection points within 22.5 degrees of the
// other axis (with both snapped the joystick is an eight-way pad).
// ScreenRect() is the area the look camera keeps its drags out of.

#include <string>

#include "engine/core/component.hpp"
#include "engine/ui/event_handlers.hpp"
#include "engine/ui/rect.hpp"

namespace engine {

class RectTransform;

enum class AxisOptions { Both, Horizontal, Vertical };

class FixedJoystick : public Component,
                      public IPointerDownHandler,
                      public IDragHandler,
                      public IPointerUpHandler {
public:
    // A round base of `size` canvas units under `parent` with a round handle in the middle.
    static Ref<FixedJoystick> Create(const std::string& name, engine::GameObject& parent, float size = 240.0f);

    // -1..1 after dead zone, axis options and snapping.
    float Horizontal() const;
    float Vertical() const;
    glm::vec2 Direction() const { return {Horizontal(), Vertical()}; }
    // The deflection before snapping (length at most 1).
    glm::vec2 RawInput() const { return input_; }
    bool IsHeld() const { return pointer_ != kNoPointer; }

    const Ref<RectTransform>& Handle() const { return handle_; }
    void SetHandle(Ref<RectTransform> handle) { handle_ = std::move(handle); }
    // How far the handle travels, in base half sizes (1 by default).
    float HandleRange() const { return handleRange_; }
    void SetHandleRange(float range) { handleRange_ = range < 0 ? 0 : range; }
    float DeadZone() const { return deadZone_; }
    void SetDeadZone(float deadZone);
    AxisOptions Axes() const { return axes_; }
    void SetAxisOptions(AxisOptions axes) { axes_ = axes; }
    bool SnapX() const { return snapX_; }
    void SetSnapX(bool snap) { snapX_ = snap; }
    bool SnapY() const { return snapY_; }
    void SetSnapY(bool snap) { snapY_ = snap; }

    // The base's rectangle in screen pixels (origin lower left).
    Rect ScreenRect() const;

    // Sets the deflection directly (scripts, tests); length clamped to 1. A later release of a
    // real pointer clears it.
    void SetInput(glm::vec2 deflection);

    void OnPointerDown(const PointerEventData& data) override;
    void OnDrag(const PointerEventData& data) override;
    void OnPointerUp(const PointerEventData& data) override;

protected:
    void Update() override;
    void OnDisable() override;

private:
    static constexpr int kNoPointer = -1000;
    static constexpr int kMousePointer = -1;
    static constexpr int kUiPointer = -2;
    bool Claims(glm::vec2 screenPoint) const;
    void Follow(glm::vec2 screenPoint);
    void Release();
    float Snap(float value, float other) const;

    Ref<RectTransform> handle_;
    float handleRange_ = 1.0f;
    float deadZone_ = 0.0f;
    AxisOptions axes_ = AxisOptions::Both;
    bool snapX_ = false;
    bool snapY_ = false;
    glm::vec2 input_{0.0f};
    int pointer_ = kNoPointer;
};

}  // namespace engine
