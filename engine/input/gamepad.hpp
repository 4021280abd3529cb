#pragma once
// A gamepad as another input device beside the pointer, touches and keys: buttons and axes by
// their place on a standard pad (SDL's GameController layout, whichever pad it is), as of the
// current frame. Events arrive through the Inject* calls (from the SDL feeder, which opens pads
// as they are plugged in, or from a test) and become the frame's state at Input::BeginFrame.
// Several pads act as one. The left stick also drives the "Horizontal" and "Vertical" axes.
// Main thread only.

#include <functional>

namespace engine {

enum class GamepadButton {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DPadUp, DPadDown, DPadLeft, DPadRight, Count
};
// Sticks -1..1 with y up (pushed forward is +1), triggers 0..1.
enum class GamepadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

class Gamepad {
public:
    // Inside this part of its travel a stick reads 0 (worn sticks rest off centre).
    static constexpr float kDeadZone = 0.2f;

    // At least one pad is plugged in.
    static bool Connected();
    // A pad was the last device the player used (a pointer move or press ends it).
    static bool InUse();

    static bool GetButton(GamepadButton button);
    static bool GetButtonDown(GamepadButton button);
    static bool GetButtonUp(GamepadButton button);
    // With the dead zone applied.
    static float GetAxis(GamepadAxis axis);

    // --- events, applied at the next Input::BeginFrame in the order given ---
    static void InjectConnected(int padId, bool connected);
    static void InjectButton(int padId, GamepadButton button, bool pressed);
    static void InjectAxis(int padId, GamepadAxis axis, float value);

    // Whether the menus' focus follows the pad (on by default); the driving world turns it off
    // while the pad drives it.
    static bool MenuNavigation();
    static void SetMenuNavigation(bool on);

    // Shakes the pad last used (low and high frequency motors 0..1) where it can; the feeder
    // installs the handler.
    static void Rumble(float low, float high, int milliseconds);
    using RumbleHandler = std::function<void(int padId, float low, float high, int milliseconds)>;
    static void SetRumbleHandler(RumbleHandler handler);

    // Called by Input::BeginFrame and Input::Reset.
    static void BeginFrame(bool pointerUsed);
    static void Reset();
};

}  // namespace engine
