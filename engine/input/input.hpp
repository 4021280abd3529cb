#pragma once
// Sections of engine/input.
// Pointer, touches, keys and axes as the frame sees them, fed from SDL events or injected by tests.
//
// The module's other headers:
//   gamepad.hpp           A gamepad as another input device beside the pointer, touches and keys …
//   key_code.hpp          Keyboard keys by what they mean, independent of the window system's …
//   sdl_input_feeder.hpp  Turns SDL2 events into Input events: window points become drawable …
//   touch.hpp             One finger on the screen as Input reports it for the current frame
//
// The player's input as of the current frame: pointer buttons and position, scroll, touches with
// their phases, keys, the axes "Horizontal" and "Vertical", the button "Jump" and the screen's
// size and density. Events arrive through the Inject* calls (from the window's SDL feeder, or
// from a test), wait in a queue, and become the frame's state when the frame loop's input hook
// calls BeginFrame(): "down" and "up" then hold for exactly that frame.
//
// Positions are screen pixels with the origin at the lower left and y up. Mouse button 0 is the
// primary pointer button; with SimulateMouseWithTouches() (on by default) the first finger down
// also drives button 0 and the pointer position, so touch screens work with pointer code.
// Main thread only; one input per process.

#include <span>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/input/key_code.hpp"
#include "engine/input/touch.hpp"

namespace engine {

class Input {
public:
    static constexpr int kMouseButtons = 3;

    // --- the frame's state ---
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // The pointer position (z = 0).
    static glm::vec3 MousePosition();
    // Wheel steps this frame; y > 0 is away from the user.
    static glm::vec2 MouseScrollDelta();

    static int TouchCount();
    // Throws std::out_of_range for an index not below TouchCount().
    static Touch GetTouch(int index);
    static std::span<const Touch> Touches();
    static bool SimulateMouseWithTouches();
    static void SetSimulateMouseWithTouches(bool simulate);

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool AnyKey();
    // UTF-8 text typed this frame.
    static const std::string& InputString();

    // "Horizontal" (A/D, left/right arrows) and "Vertical" (S/W, down/up arrows): -1..1, moving
    // towards the keys' value at 3 units per second, back to 0 at 3 per second, through 0 at once
    // on reversal. GetAxisRaw is -1, 0 or 1. Another name throws std::invalid_argument.
    static float GetAxis(std::string_view axisName);
    static float GetAxisRaw(std::string_view axisName);
    // "Jump" (space, or an on-screen button injected with InjectButton). Another name throws
    // std::invalid_argument.
    static bool GetButton(std::string_view buttonName);
    static bool GetButtonDown(std::string_view buttonName);
    static bool GetButtonUp(std::string_view buttonName);

    // While a text field has the keyboard, the keys stop driving the axes and "Jump" (typing
    // "wasd" into a prompt must not walk the player); game code that reads keys itself asks
    // KeysTyping() first. The UI's event system sets it as the focus moves.
    static bool KeysTyping();
    static void SetKeysTyping(bool typing);

    // Drawable size in pixels and dots per inch (0 when unknown); 1280 x 720 until a window or a
    // test says otherwise.
    static int ScreenWidth();
    static int ScreenHeight();
    static float ScreenDpi();

    // --- events, applied at the next BeginFrame in the order given ---
    static void InjectMousePosition(glm::vec2 position);
    static void InjectMouseButton(int button, bool pressed, glm::vec2 position);
    static void InjectScroll(glm::vec2 delta);
    // A finger reports Began for the whole frame it went down in: its moves within that frame
    // only move it, and its end (a quick tap) is applied at the frame after.
    static void InjectTouch(int fingerId, Touch::Phase phase, glm::vec2 position);
    static void InjectKey(KeyCode key, bool pressed);
    static void InjectText(std::string_view utf8);
    // Presses or releases a button ("Jump") as an on-screen control does (see HoldButton's
    // SetInputButton); the button is held while its key or its control holds it. Another name
    // throws std::invalid_argument.
    static void InjectButton(std::string_view buttonName, bool pressed);
    // Takes effect at once (window opened or resized).
    static void SetScreen(int width, int height, float dpi);

    // Makes the queued events the state of a new frame lasting `deltaSeconds`.
    static void BeginFrame(float deltaSeconds);
    // Nothing held, nothing queued, default settings and screen.
    static void Reset();
};

}  // namespace engine
