#include "engine/audio/audio_listener.hpp"

namespace engine {

namespace {
bool paused = false;
}  // namespace

bool AudioListener::Pause() { return paused; }

}  // namespace engine
