/*
 * Feed sorts each SDL event by type, converts its values with the small helpers above it and hands
 * them to the static Input and Gamepad injectors. Pointer and finger positions depend on the last
 * SetWindowSize, so a resize has to be passed on before later events are converted. Pads live in
 * one map shared by the whole process: OpenPad fills it, ClosePad empties it, and button, axis and
 * rumble traffic is dropped for ids it does not hold.
 */
#include "engine/input/sdl_input_feeder.hpp"

#include <algorithm>
#include <map>

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_touch.h>

#include "engine/input/gamepad.hpp"
#include "engine/input/input.hpp"

namespace engine {
namespace {
// The three ranges work by offset, so KeyCode must keep its letters, digits and F1 to F12
// consecutive: SDLK_c is 2 past SDLK_a and becomes KeyCode::A + 2. Keys without a counterpart give
// None, which Feed does not inject.
KeyCode Map(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return KeyCode(int(KeyCode::A) + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return KeyCode(int(KeyCode::F1) + (key - SDLK_F1));
    switch (key) {
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN: case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        default: return KeyCode::None;
    }
}

// SDL numbers the buttons left 1, middle 2, right 3, while Input gets left 0, right 1, middle 2,
// so subtracting one would swap the last two. Extra buttons give -1.
int MouseButton(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}
// The pads opened so far, by joystick instance id: SDL sends a pad's events only while it is open.
std::map<SDL_JoystickID, SDL_GameController*>& OpenPads() {
    static std::map<SDL_JoystickID, SDL_GameController*> pads;
    return pads;
}

void OpenPad(int deviceIndex) {
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // A pad can be met twice, by the startup scan and again by SDL's own "added" event. emplace
    // keeps the first entry, so the connection is announced once.
    auto [at, fresh] = OpenPads().emplace(id, pad);
    if (!fresh) {
        SDL_GameControllerClose(pad);  // opened twice: SDL counts the references
        return;
    }
    Gamepad::InjectConnected(int(id), true);
    // The handler captures nothing and looks the pad up at each call, so a request for a pad
    // unplugged meanwhile ends quietly instead of using a closed pointer. Strengths are taken as
    // 0..1: 0.5 becomes 32767 of 65535.
    Gamepad::SetRumbleHandler([](int padId, float low, float high, int milliseconds) {
        auto found = OpenPads().find(SDL_JoystickID(padId));
        if (found == OpenPads().end()) return;
        // Pads without motors refuse; nothing to do then.
        SDL_GameControllerRumble(found->second, Uint16(low * 0xFFFF), Uint16(high * 0xFFFF), Uint32(milliseconds));
    });
}

void ClosePad(SDL_JoystickID id) {
    auto found = OpenPads().find(id);
    if (found == OpenPads().end()) return;
    SDL_GameControllerClose(found->second);
    // The entry goes before the disconnection is announced, so rumble requested from then on finds
    // no pad.
    OpenPads().erase(found);
    Gamepad::InjectConnected(int(id), false);
}

float AxisValue(const SDL_ControllerAxisEvent& e) {
    // The raw value is a signed 16-bit number with one more step below zero than above, so each
    // side has its own divisor: -32768 gives exactly -1 and 32767 exactly 1. A stick pushed fully
    // up arrives as -32768 and leaves as +1 after the flip below.
    float value = float(e.value) / (e.value < 0 ? 32768.0f : 32767.0f);
    // SDL counts stick y downwards; ours is up, as the screen's.
    if (e.axis == SDL_CONTROLLER_AXIS_LEFTY || e.axis == SDL_CONTROLLER_AXIS_RIGHTY) value = -value;
    return value;
}

}  // namespace

void SdlInputFeeder::OpenConnectedPads() {
    // These are device indices, valid only for opening; later events name a pad by its instance
    // id. Joysticks SDL has no controller mapping for are skipped.
    for (int k = 0; k < SDL_NumJoysticks(); ++k)
        if (SDL_IsGameController(k)) OpenPad(k);
}

void SdlInputFeeder::SetWindowSize(int widthPoints, int heightPoints, int widthPixels, int heightPixels) {
    // At least 1 everywhere, because the sizes in points are divisors below and a window can
    // report a size of 0.
    widthPoints_ = std::max(widthPoints, 1);
    heightPoints_ = std::max(heightPoints, 1);
    widthPixels_ = std::max(widthPixels, 1);
    heightPixels_ = std::max(heightPixels, 1);
}

float SdlInputFeeder::PixelsPerPointX() const { return float(widthPixels_) / float(widthPoints_); }
float SdlInputFeeder::PixelsPerPointY() const { return float(heightPixels_) / float(heightPoints_); }

bool SdlInputFeeder::Feed(const SDL_Event& event) const {
    // Scales first, then flips y: in a window 600 points and 1200 pixels high, y = 100 becomes
    // 1200 - 200 = 1000.
    auto fromPoints = [this](int x, int y) {
        return glm::vec2(float(x) * PixelsPerPointX(), float(heightPixels_) - float(y) * PixelsPerPointY());
    };
    // Fingers come as fractions of the window, so the size in points plays no part: y = 0.25 at
    // 1200 pixels high gives 900.
    auto fromTouch = [this](float x, float y) {
        return glm::vec2(x * float(widthPixels_), float(heightPixels_) - y * float(heightPixels_));
    };
    switch (event.type) {
        case SDL_MOUSEMOTION:
            // Dropped, yet reported as handled; the finger events carry the same touch.
            if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
            Input::InjectMousePosition(fromPoints(event.motion.x, event.motion.y));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return true;
            int button = MouseButton(event.button.button);
            if (button >= 0) {
                Input::InjectMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN,
                                         fromPoints(event.button.x, event.button.y));
            }
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return true;
            // With flipped ("natural") scrolling SDL reports both axes reversed; the sign undoes
            // that, so a scroll of -1 arrives as 1.
            float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Input::InjectScroll(glm::vec2(float(event.wheel.x), float(event.wheel.y)) * sign);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            Touch::Phase phase = event.type == SDL_FINGERDOWN   ? Touch::Phase::Began
                                 : event.type == SDL_FINGERUP ? Touch::Phase::Ended
                                                              : Touch::Phase::Moved;
            Input::InjectTouch(int(event.tfinger.fingerId), phase, fromTouch(event.tfinger.x, event.tfinger.y));
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat is swallowed so that a held key counts as one press. Repeated characters
            // still arrive through SDL_TEXTINPUT.
            if (event.key.repeat) return true;
            KeyCode key = Map(event.key.keysym.sym);
            if (key != KeyCode::None) Input::InjectKey(key, event.type == SDL_KEYDOWN);
            return true;
        }
        case SDL_TEXTINPUT:
            Input::InjectText(event.text.text);
            return true;
        case SDL_CONTROLLERDEVICEADDED:
            // In this event `which` is a device index, but in the removal event below it is the
            // instance id, the key of the map. The two must not be mixed up.
            OpenPad(event.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            ClosePad(SDL_JoystickID(event.cdevice.which));
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // The number is cast without translation, so GamepadButton has to follow SDL's button
            // order; buttons from Count upwards are dropped. Axes below work the same way.
            if (OpenPads().count(event.cbutton.which) && event.cbutton.button < int(GamepadButton::Count)) {
                Gamepad::InjectButton(int(event.cbutton.which), GamepadButton(event.cbutton.button),
                                      event.type == SDL_CONTROLLERBUTTONDOWN);
            }
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (OpenPads().count(event.caxis.which) && event.caxis.axis < int(GamepadAxis::Count))
                Gamepad::InjectAxis(int(event.caxis.which), GamepadAxis(event.caxis.axis), AxisValue(event.caxis));
            return true;
        default:
            // False leaves the event, a window event for instance, to the caller.
            return false;
    }
}

}  // namespace engine
